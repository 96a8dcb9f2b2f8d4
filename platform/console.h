#ifndef ASSIGNOPS_CONSOLE_H
#define ASSIGNOPS_CONSOLE_H

// The two things about the console that each platform does its own way.

// Names the console window (or terminal) that the program runs in. It never
// writes to standard output or standard error, and a failure is silent: the
// title is a courtesy, the report on standard output is the program's work.
void set_console_title(const char* title);

// Says in a few words why the last write to standard output failed, such as
// "No space left on device". Call it straight after the failure is seen,
// before anything else can change the reason the system left behind.
const char* write_error_reason();

#endif
