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

# The instruction, as objdump shows it, by which stack-clash protection
# touches each page of a large frame: a cross target's toolchain file says
# (ASSIGNOPS_STACK_PROBE); a native build here is x86-64's, where GCC probes
# with an or of 0 and Clang with a move of 0.
if(NOT DEFINED ASSIGNOPS_STACK_PROBE AND NOT CMAKE_CROSSCOMPILING AND
   CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
    set(ASSIGNOPS_STACK_PROBE "(or|mov)[lq]?[[:space:]]+[$]0(x0)?, ?\\(%rsp\\)")
endif()

# Position-independent executables load at a random address.
include(CheckPIESupported)
check_pie_supported(LANGUAGES CXX)

# What the OpenSSF's compiler hardening guide asks for, where the compiler
# has it for this target: probes that keep a large stack frame from jumping
# over the guard page; on x86-64 the marks of Intel's control-flow
# enforcement (indirect branches land only on ENDBR, a shadow stack checks
# returns), and on AArch64 its counterparts (return addresses signed, BTI
# landing pads); locals zeroed where the code leaves them unset; and null
# checks kept even after a use that the compiler may take to prove them
# needless. An option the compiler lacks or only warns of is left out
# (Clang 14 zeroes locals only behind a flag meant for benchmarks, and
# says so). The tests run what each does
# (tests/hardening_fixture.cpp) where it is on: ASSIGNOPS_HAS_<OPTION>.
# Not here: -fstrict-flex-arrays=3, which neither GCC 12 nor Clang 14 has,
# and -z nodlopen, which binutils' ld leaves out of every executable.
include(CheckCXXCompilerFlag)
include(CheckCXXSourceCompiles)
set(assignops_hardening_options "")
set(assignops_hardened FALSE)
if(assignops_elf_hardening OR (ASSIGNOPS_LINKAGE STREQUAL "static" AND ASSIGNOPS_HARDENING))
    set(assignops_hardened TRUE)
    set(assignops_checked_options -ftrivial-auto-var-init=zero -fno-delete-null-pointer-checks)
    if(assignops_elf_hardening)
        list(APPEND assignops_checked_options -fstack-clash-protection)
    endif()
    if(assignops_elf_hardening AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
        list(APPEND assignops_checked_options -fcf-protection=full)
    endif()
    if(assignops_elf_hardening AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$")
        list(APPEND assignops_checked_options -mbranch-protection=standard)
    endif()
    foreach(option IN LISTS assignops_checked_options)
        string(REGEX REPLACE "=.*" "" name "${option}")
        string(REGEX REPLACE "^-[fm]?" "" name "${name}")
        string(MAKE_C_IDENTIFIER "ASSIGNOPS_HAS_${name}" variable)
        string(TOUPPER "${variable}" variable)
        check_cxx_compiler_flag(${option} ${variable})
        if(${variable})
            list(APPEND assignops_hardening_options ${option})
        endif()
    endforeach()
    # The C++ library's own checks, such as of an index past a vector's
    # end, in release builds too; the checks are in its headers.
    check_cxx_source_compiles("#include <cstddef>\n#ifndef __GLIBCXX__\n#error not libstdc++\n#endif\nint main() {}"
        ASSIGNOPS_HAS_GLIBCXX_ASSERTIONS)
    if(ASSIGNOPS_HAS_GLIBCXX_ASSERTIONS)
        list(APPEND assignops_hardening_options -D_GLIBCXX_ASSERTIONS)
    endif()
endif()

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
    assignops_harden(${target})
endfunction()

# assignops_harden(TARGET): what the guide asks for, for this target. (The
# tests build a fixture with it too, whose code shows what each option
# does: tests/hardening_fixture.cpp.)
function(assignops_harden target)
    if(ASSIGNOPS_LINKAGE STREQUAL "static" AND ASSIGNOPS_HARDENING)
        # A canary on the stack of every function that holds an array, with
        # MinGW's libssp linked in statically (as -static takes every
        # library), and the C runtime's checked string and memory functions
        # (libssp's too), and the options above; the loader's address randomisation (64-bit: high
        # entropy) and a stack and heap that cannot run code, which binutils
        # marks by default, are asked for in so many words. (Windows probes
        # every large stack frame already: that is what ___chkstk is.)
        target_compile_options(${target} PRIVATE -fstack-protector-strong ${assignops_hardening_options}
            "$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
        target_link_options(${target} PRIVATE -fstack-protector-strong
            LINKER:--dynamicbase,--nxcompat $<$<EQUAL:${CMAKE_SIZEOF_VOID_P},8>:LINKER:--high-entropy-va>)
    endif()
    if(assignops_elf_hardening)
        # A canary on the stack of every function that holds an array, the
        # C library's checked string and memory functions (which need the
        # optimiser, so not in Debug builds) at level 3, which checks sizes
        # known only when the program runs too (GCC 12 and glibc 2.34 on),
        # the options above, relocations made read-only before the program
        # starts, and, in so many words though they are the linker's
        # defaults here, a stack that cannot run code and no library needed
        # that the program takes nothing from (Clang, unlike Debian's GCC,
        # would otherwise have it need libm.so.6).
        target_compile_options(${target} PRIVATE -fstack-protector-strong ${assignops_hardening_options}
            "$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=3>")
        target_link_options(${target} PRIVATE LINKER:-z,relro,-z,now,-z,noexecstack
            LINKER:--as-needed,--no-copy-dt-needed-entries)
    endif()
endfunction()
