// Test helper, Windows only and never installed: prints the version
// resource and the application manifest of an executable, read the way
// Windows itself reads them.
//
//   read_resources.exe PROGRAM.exe

#include <cstdio>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace {

// Succeeds only when the fixed block and all seven named strings are found. A missing string is
// reported and the loop goes on, so one run lists every gap.
int print_version(const char* path)
{
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path, &ignored);
    if (size == 0) {
        std::printf("no version resource (error %lu)\n", GetLastError());
        return 1;
    }
    static char data[64 * 1024];
    // The size is checked first, so the read cannot overrun the buffer; exactly 65536 bytes still
    // fits.
    if (size > sizeof data || !GetFileVersionInfoA(path, 0, size, data)) {
        std::printf("cannot read the version resource\n");
        return 1;
    }

    void* value = nullptr;
    UINT length = 0;
    // The root query yields the fixed block. The pointer it returns points into data, so it is not
    // freed.
    if (!VerQueryValueA(data, "\\", &value, &length) ||
        length < sizeof(VS_FIXEDFILEINFO)) {
        std::printf("no VS_FIXEDFILEINFO\n");
        return 1;
    }
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    // Each DWORD packs two 16-bit parts, high half first: 0x00010002 prints as 1.2.
    std::printf("FILEVERSION %lu.%lu.%lu.%lu\n", fixed->dwFileVersionMS >> 16,
                fixed->dwFileVersionMS & 0xffff, fixed->dwFileVersionLS >> 16,
                fixed->dwFileVersionLS & 0xffff);
    std::printf(
        "PRODUCTVERSION %lu.%lu.%lu.%lu\n", fixed->dwProductVersionMS >> 16,
        fixed->dwProductVersionMS & 0xffff, fixed->dwProductVersionLS >> 16,
        fixed->dwProductVersionLS & 0xffff);
    std::printf("FILETYPE %s\n",
                fixed->dwFileType == VFT_APP ? "app" : "other");

    const char* const names[] = {
        "FileDescription",  "FileVersion", "InternalName",  "LegalCopyright",
        "OriginalFilename", "ProductName", "ProductVersion"};
    int status = 0;
    for (const char* name : names) {
        char query[128];
        std::snprintf(query, sizeof query, "\\StringFileInfo\\040904b0\\%s",
                      name);
        // Only the one string table named in the query is searched, so a string held under another
        // table counts as missing, as does one of length zero.
        if (VerQueryValueA(data, query, &value, &length) && length > 0) {
            std::printf("%s: %s\n", name, static_cast<const char*>(value));
        } else {
            std::printf("%s is missing\n", name);
            status = 1;
        }
    }
    return status;
}

int print_manifest(const char* path)
{
    // Mapped as data, the program is not run and its imports are not loaded.
    const HMODULE module = LoadLibraryExA(path, nullptr,
                                          LOAD_LIBRARY_AS_DATAFILE |
                                              LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (module == nullptr) {
        std::printf("cannot load %s (error %lu)\n", path, GetLastError());
        return 1;
    }
    int status = 1;
    const HRSRC found =
        FindResourceA(module, MAKEINTRESOURCEA(1),
                      MAKEINTRESOURCEA(24)); // the manifest: id 1, RT_MANIFEST
    // A null at any step falls through to the single failure message below.
    const HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const void* text = loaded ? LockResource(loaded) : nullptr;
    if (text != nullptr) {
        std::printf("manifest:\n");
        // Resource data need not end in a null, so its length comes from the resource itself. The
        // text lies in the mapped module and must be written before FreeLibrary.
        std::fwrite(text, 1, SizeofResource(module, found), stdout);
        std::printf("\n");
        status = 0;
    } else {
        std::printf("no RT_MANIFEST resource with id 1\n");
    }
    FreeLibrary(module);
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: read_resources PROGRAM.exe\n");
        return 2;
    }
    // Both reports run before either result is tested, so a version failure does not hide the
    // manifest.
    const int version = print_version(argv[1]);
    const int manifest = print_manifest(argv[1]);
    return version != 0 || manifest != 0 ? 1 : 0;
}
