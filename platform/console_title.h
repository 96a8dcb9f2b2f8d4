#ifndef ASSIGNOPS_CONSOLE_TITLE_H
#define ASSIGNOPS_CONSOLE_TITLE_H

// Names the console window (or terminal) that the program runs in. It never
// writes to standard output or standard error, and a failure is silent: the
// title is a courtesy, the report on standard output is the program's work.
void set_console_title(const char* title);

#endif
