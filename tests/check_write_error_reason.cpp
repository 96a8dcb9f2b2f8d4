// Test helper, Windows only and never installed: checks the reason that
// write_error_reason() gives for a failed write, for each system error code
// that Windows or Wine leaves behind a pipe whose reader has gone. The C
// runtime reports all of them as EINVAL.
//
//   check_write_error_reason.exe     (exit status 0 when every case holds)

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "console.h"

int main()
{
    // The text the C runtime itself has for EINVAL, for any other code.
    char invalid_argument[128];
    std::snprintf(invalid_argument, sizeof invalid_argument, "%s",
                  std::strerror(EINVAL));

    struct Case {
        DWORD system_reason;
        const char* meaning;
        const char* expected;
    };
    const Case cases[] = {
        {ERROR_BROKEN_PIPE, "109, ERROR_BROKEN_PIPE", "Broken pipe"},
        {ERROR_NO_DATA, "232, ERROR_NO_DATA (Windows)", "Broken pipe"},
        {ERROR_PIPE_NOT_CONNECTED, "233, ERROR_PIPE_NOT_CONNECTED (Wine)",
         "Broken pipe"},
        {ERROR_ACCESS_DENIED, "5, ERROR_ACCESS_DENIED", invalid_argument},
    };

    int failures = 0;
    for (const Case& c : cases) {
        errno = EINVAL;
        SetLastError(c.system_reason);
        const char* const reason = write_error_reason();
        const bool ok = std::strcmp(reason, c.expected) == 0;
        std::printf("%s: EINVAL with %s gives \"%s\", expected \"%s\"\n",
                    ok ? "ok" : "FAIL", c.meaning, reason, c.expected);
        failures += ok ? 0 : 1;
    }
    return failures == 0 ? 0 : 1;
}
