// Test helper, preloaded (LD_PRELOAD) into the program and never installed:
// close() on standard output closes it and then reports EIO, as NFS and some
// FUSE file systems do when a write fails only at close. Every other
// descriptor closes as usual.

#include <cerrno>

#include <dlfcn.h>
#include <unistd.h>

extern "C" int close(int descriptor)
{
    using Close = int (*)(int);
    static const Close real_close =
        reinterpret_cast<Close>(dlsym(RTLD_NEXT, "close"));
    const int result = real_close(descriptor);
    if (descriptor == STDOUT_FILENO && result == 0) {
        errno = EIO;
        return -1;
    }
    return result;
}
