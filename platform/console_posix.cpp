#include "console.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

// A terminal takes its title from the xterm sequence ESC ] 0 ; title BEL.
// It goes to the controlling terminal itself rather than to standard output,
// so that output redirected to a file or a pipe stays exactly the report,
// while the terminal the program was started from still gets its title.
// A terminal that says it is dumb (Emacs' shell, a serial console), or says
// nothing, would show the sequence as text, so it gets none.
void set_console_title(const char* title)
{
    const char* const terminal_type = std::getenv("TERM");
    if (terminal_type == nullptr || *terminal_type == '\0' ||
        std::strcmp(terminal_type, "dumb") == 0) {
        return;
    }

    const int terminal = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (terminal < 0) {
        return; // no controlling terminal: nothing to name
    }

    // Only the job in the foreground owns the terminal. A background job
    // (`assignops > report.txt &`) leaves it alone: with `stty tostop` the
    // write would stop the whole program until it was brought back.
    if (tcgetpgrp(terminal) == getpgrp()) {
        char start[] = "\033]0;";
        char end[] = "\007";
        iovec pieces[] = {
            {start, sizeof start - 1},
            {const_cast<char*>(title), std::strlen(title)},
            {end, sizeof end - 1},
        };
        // One write, so the sequence reaches the terminal whole. A terminal
        // that will not take it is not worth a message.
        const ssize_t written = writev(terminal, pieces, 3);
        static_cast<void>(written);
    }
    close(terminal);
}

// The C library's fclose closes the descriptor inside itself, where nothing
// else sees the result it gets; close() itself is the call that reports the
// error. Standard output's buffer is empty once flushed, so the C library
// has nothing left to write to the descriptor when the program ends.
bool close_output()
{
    return std::fflush(stdout) == 0 && close(STDOUT_FILENO) == 0;
}

const char* write_error_reason()
{
    const int reason = errno;
    return reason != 0 ? std::strerror(reason) : "unknown error";
}
