#ifndef ASSIGNOPS_CONSOLE_H
#define ASSIGNOPS_CONSOLE_H

// What each platform does its own way: naming the console, and closing
// standard output and saying why a write to it failed.

// Names the console window (or terminal) that the program runs in. It never
// writes to standard output or standard error, and a failure is silent: the
// title is a courtesy, the report on standard output is the program's work.
void set_console_title(const char* title);

// Closes standard output, once everything written to it has been flushed,
// and says whether that worked. A write that fails only at close (NFS and
// some FUSE file systems report it there) makes it return false, with the
// reason left for write_error_reason(). Nothing may be written to standard
// output afterwards.
bool close_output();

// Says in a few words why the last write to (or close of) standard output
// failed, such as "No space left on device". Call it straight after the failure
// is seen, before anything else can change the reason the system left behind.
const char* write_error_reason();

#endif
