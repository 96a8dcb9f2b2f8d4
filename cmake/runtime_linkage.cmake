# How a program takes in its runtime libraries. The decision is made once,
# here, as ASSIGNOPS_LINKAGE:
#
#   cxx-runtime  GCC or Clang on an ELF system: the C++ runtime (libstdc++,
#                libgcc) is linked in, and the system's C library is linked
#                dynamically, as every program on the system uses it.
#   static       MinGW-w64: everything but Windows' own DLLs is linked in.
#   msvc-static  cl and clang-cl: the static C runtime.
#   webassembly  Emscripten: a WebAssembly module holds everything it
#                uses, and em++ links it so by itself.
#   shared       everything comes from the machine's shared libraries
#                (ASSIGNOPS_STATIC_RUNTIME=OFF).
#
# assignops_link_runtime(TARGET) links TARGET that way, with the hardening
# that goes with it.
#
# The notices and the packages do not take this value on trust: they are
# made from what the link actually took in (its map) and from the program's
# own dynamic section.

if(MSVC)
    if(ASSIGNOPS_STATIC_RUNTIME)
        set(ASSIGNOPS_LINKAGE msvc-static)
    else()
        set(ASSIGNOPS_LINKAGE shared)
    endif()
elseif(EMSCRIPTEN)
    set(ASSIGNOPS_LINKAGE webassembly)
elseif(MINGW)
    if(NOT ASSIGNOPS_STATIC_RUNTIME)
        message(FATAL_ERROR
            "ASSIGNOPS_STATIC_RUNTIME=OFF would make a Windows program that needs "
            "MinGW's libstdc++ and libgcc DLLs, which no Windows machine has and "
            "the zip does not ship. Leave the option ON for MinGW builds.")
    endif()
    set(ASSIGNOPS_LINKAGE static)
elseif(ASSIGNOPS_STATIC_RUNTIME AND NOT APPLE AND
       CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang)$")
    set(ASSIGNOPS_LINKAGE cxx-runtime)
else()
    set(ASSIGNOPS_LINKAGE shared)
endif()

set(assignops_elf_hardening FALSE)
if(ASSIGNOPS_HARDENING AND CMAKE_SYSTEM_NAME STREQUAL "Linux" AND
   CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang)$")
    set(assignops_elf_hardening TRUE)
endif()

# Position-independent executables load at a random address.
include(CheckPIESupported)
check_pie_supported(LANGUAGES CXX)

function(assignops_link_runtime target)
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    if(ASSIGNOPS_LINKAGE STREQUAL "msvc-static")
        set_target_properties(${target} PROPERTIES
            MSVC_RUNTIME_LIBRARY "MultiThreaded$<$<CONFIG:Debug>:Debug>")
    elseif(ASSIGNOPS_LINKAGE STREQUAL "static")
        # Leaves only Windows' own KERNEL32.dll and msvcrt.dll to import, and
        # no build time in the PE header, so that a rebuild is bit for bit.
        # Stripped by the linker: binutils' strip would write the time (or
        # SOURCE_DATE_EPOCH) into the header again.
        target_link_options(${target} PRIVATE -static LINKER:--no-insert-timestamp
            $<$<NOT:$<CONFIG:Debug>>:-s>)
    elseif(ASSIGNOPS_LINKAGE STREQUAL "cxx-runtime")
        # The C++ runtime is under the GCC Runtime Library Exception, which
        # asks nothing of a program that contains it; the C library stays
        # the system's own. Dropping the parts of the static libraries that
        # nothing calls leaves fewer relocations to apply at start-up, and
        # fewer symbols to ask of the C library.
        target_link_options(${target} PRIVATE
            -static-libstdc++ -static-libgcc LINKER:--gc-sections)
    endif()
    if(assignops_elf_hardening)
        # What Debian builds its own programs with: a canary on the stack of
        # every function that holds an array, the C library's checked
        # string and memory functions (which need the optimiser, so not in
        # Debug builds), and relocations made read-only before the program
        # starts.
        target_compile_options(${target} PRIVATE -fstack-protector-strong
            "$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
        target_link_options(${target} PRIVATE LINKER:-z,relro,-z,now)
    endif()
endfunction()
