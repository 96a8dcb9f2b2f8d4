// Built with the program's hardening and never run: its code shows what
// the options do, where the program's own code may have nothing for them to
// do. A frame larger than a guard page, which stack-clash protection lowers
// a page at a time, touching each; and a copy into memory whose size only
// the running program knows, which only _FORTIFY_SOURCE=3 checks.
#include <cstdlib>
#include <cstring>

namespace {

char* duplicate(const char* text, std::size_t room)
{
    char* copy = static_cast<char*>(std::malloc(room));
    if (copy != nullptr) {
        std::strcpy(copy, text);
    }
    return copy;
}

} // namespace

int main(int argc, char** argv)
{
    volatile char frame[65536];
    frame[argc] = static_cast<char>(argc);
    char* copy = duplicate(argv[0], static_cast<std::size_t>(argc) + 64);
    const int status = copy != nullptr && copy[0] == frame[argc] ? 0 : 1;
    std::free(copy);
    return status;
}
