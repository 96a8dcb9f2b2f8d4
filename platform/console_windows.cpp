#include "console.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <io.h>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

void set_console_title(const char* title)
{
    // Fails when the process has no console (started detached, say), and
    // then there is no title to set: nothing to report.
    static_cast<void>(SetConsoleTitleA(title));
}

// Closes the descriptor under standard output, whose buffer is empty once
// flushed, so the C runtime has nothing left to write when the program ends.
bool close_output()
{
    return std::fflush(stdout) == 0 && _close(_fileno(stdout)) == 0;
}

const char* write_error_reason()
{
    const int reason = errno;
    const DWORD system_reason = GetLastError();
    // Windows has no SIGPIPE, and its C runtime reports a pipe whose reader
    // has gone as EINVAL, "Invalid argument". The system's own error code
    // still says what happened: the pipe is being closed (Windows) or is no
    // longer connected (Wine).
    if (reason == EINVAL &&
        (system_reason == ERROR_BROKEN_PIPE || system_reason == ERROR_NO_DATA ||
         system_reason == ERROR_PIPE_NOT_CONNECTED)) {
        return "Broken pipe";
    }
    return reason != 0 ? std::strerror(reason) : "unknown error";
}
