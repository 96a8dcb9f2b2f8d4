#include "console.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <emscripten.h>

// In a web page the program's console is the page, and the console's title
// is the page's title, which the browser shows on the tab. The same module
// can run under node too, which has no document: there the title is set
// nowhere.
EM_JS(void, set_page_title, (const char* title), {
    if (typeof document != "undefined") {
        document.title = UTF8ToString(title);
    }
});

void set_console_title(const char* title)
{
    set_page_title(title);
}

// A page has no file, pipe or terminal behind standard output: each line the
// program writes is handed to the page's script, which shows it. No such
// write can fail (there is no disk to fill and no reader to go away), so
// closing the output is only the last flush, and it always works. The
// descriptor is left open: the runtime, built without its file system, has
// no file behind it to close.
bool close_output()
{
    return std::fflush(stdout) == 0;
}

// In a page no write to standard output fails, so nothing calls this; it
// says what the runtime left behind, as on any other platform.
const char* write_error_reason()
{
    const int reason = errno;
    return reason != 0 ? std::strerror(reason) : "unknown error";
}
