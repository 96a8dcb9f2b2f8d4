#include "console.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

// A terminal takes its title from the xterm sequence ESC ] 0 ; title BEL.
// It goes to the controlling terminal itself rather than to standard output,
// so that output redirected to a file or a pipe stays exactly the report,
// while the terminal the program was started from still gets its title.
void set_console_title(const char* title)
{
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

const char* write_error_reason()
{
    const int reason = errno;
    return reason != 0 ? std::strerror(reason) : "unknown error";
}
