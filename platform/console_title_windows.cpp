#include "console_title.h"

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
