// Built with the program's hardening: its code shows what the options do,
// where the program's own code may have nothing for them to do. Without
// arguments it is never run: its frame is larger than a guard page, which
// stack-clash protection lowers a page at a time, touching each; and it
// copies into memory whose size only the running program knows, which only
// _FORTIFY_SOURCE=3 checks. With one argument it runs the fault that an
// option catches or makes harmless, and prints what happened.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

char* duplicate(const char* text, std::size_t room)
{
    char* copy = static_cast<char*>(std::malloc(room));
    if (copy != nullptr) {
        std::strcpy(copy, text);
    }
    return copy;
}

// A vector's operator[] past its end: _GLIBCXX_ASSERTIONS stops the program.
int past_the_end(std::size_t index)
{
    const std::vector<int> one(1);
    return one[index];
}

// A function that promises never to be given a null pointer, given one: the
// compiler takes the promise as proof, and deletes the later check unless
// told not to (-fno-delete-null-pointer-checks).
__attribute__((noinline, nonnull)) void promised_not_null(const char* pointer)
{
    asm volatile("" : : "r"(pointer) : "memory");
}
__attribute__((noinline)) bool null_check_kept(const char* pointer)
{
    promised_not_null(pointer);
    return pointer == nullptr;
}

// What one call leaves on the stack, read by the next through a local it
// never set: zero with -ftrivial-auto-var-init=zero.
__attribute__((noinline)) void scribble()
{
    volatile char room[256];
    for (volatile char& byte : room) {
        byte = 0x5a;
    }
}
__attribute__((noinline)) int read_at(volatile char* room, std::size_t index)
{
    return room[index];
}
__attribute__((noinline)) int left_over(std::size_t index)
{
    volatile char room[256];
    return read_at(room, index);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2) {
        // Values the compiler cannot see, so that it neither warns of the
        // faults nor works them out before the program runs.
        const volatile std::size_t one = 1;
        const char* const volatile no_pointer = nullptr;
        if (std::strcmp(argv[1], "past-the-end") == 0) {
            std::printf("read past the end: %d\n", past_the_end(one));
        } else if (std::strcmp(argv[1], "null-check") == 0) {
            std::printf("null check %s\n",
                        null_check_kept(no_pointer) ? "kept" : "deleted");
        } else if (std::strcmp(argv[1], "left-over") == 0) {
            scribble();
            std::printf("left over: %d\n", left_over(one));
        } else {
            return 2;
        }
        return 0;
    }
    volatile char frame[65536];
    frame[argc] = static_cast<char>(argc);
    char* copy = duplicate(argv[0], static_cast<std::size_t>(argc) + 64);
    const int status = copy != nullptr && copy[0] == frame[argc] ? 0 : 1;
    std::free(copy);
    return status;
}
