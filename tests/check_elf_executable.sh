#!/bin/sh
# Checks that a cross-built Linux program is of the target's class and for
# its machine, as readelf names them, so that a toolchain file that found
# another target's compiler cannot pass.
#
#   check_elf_executable.sh READELF PROGRAM "CLASS MACHINE"
#
# (for example "ELF32 ARM", "ELF64 AArch64").

readelf=$1 program=$2
class=${3%% *} machine=${3#* }

. "$(dirname "$0")/verdict.sh"

headers=$(LC_ALL=C "$readelf" -h "$program" 2>&1) || fail "$readelf cannot read $program: $headers"
found_class=$(printf '%s\n' "$headers" | sed -n 's/^ *Class: *//p')
found_machine=$(printf '%s\n' "$headers" | sed -n 's/^ *Machine: *//p')
[ "$found_class" = "$class" ] || fail "$program is $found_class, not $class"
[ "$found_machine" = "$machine" ] || fail "$program is for $found_machine, not $machine"
echo "ok: $program is $class, for $machine"
