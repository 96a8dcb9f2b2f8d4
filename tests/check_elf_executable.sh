#!/bin/sh
# Checks that a cross-built Linux program is of the target's class, for its
# machine and, where the target names one, for its processor architecture,
# as readelf names them, so that a toolchain file that found another
# target's compiler, or a compiler that makes code for a later processor
# than the README promises, cannot pass.
#
#   check_elf_executable.sh READELF PROGRAM CLASS MACHINE [CPU_ARCH]
#
# For example: ELF64 AArch64; ELF32 ARM v7 (readelf -A's Tag_CPU_arch).

readelf=$1 program=$2 class=$3 machine=$4 cpu_arch=${5:-}

. "$(dirname "$0")/verdict.sh"

headers=$(LC_ALL=C "$readelf" -h "$program" 2>&1) || fail "$readelf cannot read $program: $headers"
found_class=$(printf '%s\n' "$headers" | sed -n 's/^ *Class: *//p')
found_machine=$(printf '%s\n' "$headers" | sed -n 's/^ *Machine: *//p')
[ "$found_class" = "$class" ] || fail "$program is $found_class, not $class"
[ "$found_machine" = "$machine" ] || fail "$program is for $found_machine, not $machine"
echo "ok: $program is $class, for $machine"
if [ -n "$cpu_arch" ]; then
    found_arch=$(LC_ALL=C "$readelf" -A "$program" | sed -n 's/^ *Tag_CPU_arch: *//p')
    [ "$found_arch" = "$cpu_arch" ] || fail "$program is built for ${found_arch:-an unnamed architecture}, not $cpu_arch"
    echo "ok: built for $cpu_arch"
fi
