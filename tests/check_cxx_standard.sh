#!/bin/sh
# Checks that the documents name the C++ standard the build is, STANDARD
# (CMakeLists.txt's ASSIGNOPS_CXX_STANDARD), so that changing it there
# alone cannot leave them saying another. The rule, for every file:
# - a compiler's flag or CMake's feature (-std=c++NN, /std:c++NN,
#   cxx_std_NN) names STANDARD;
# - any other C++NN names STANDARD or the standard after it, which the
#   lesson contrasts with it (what C++20 defines that C++17 leaves
#   undefined); an older one, or any other, is a claim left behind.
# Every mention is read, and each that breaks the rule is named with its
# line.
#
#   check_cxx_standard.sh STANDARD FILE...
#
# Exit status: 0 passed, 1 failed.

standard=$1
shift

. "$(dirname "$0")/verdict.sh"

next=$(printf '%s\n' 98 03 11 14 17 20 23 26 29 | grep -x -A 1 -e "$standard" | sed -n 2p)
[ -n "$next" ] || fail "C++$standard is not a C++ standard this check knows"

bad=$(for file in "$@"; do
    [ -r "$file" ] || { echo "cannot read $file"; continue; }
    LC_ALL=C grep -n -o -E '(-std=|/std:)(c|gnu)\+\+[0-9]{2}|cxx_std_[0-9]{2}|[Cc]\+\+ ?[0-9]{2}' "$file" |
        while IFS=: read -r line mention; do
            number=$(printf '%s\n' "$mention" | sed 's/.*\([0-9][0-9]\)$/\1/')
            case $mention in
                -std=* | /std:* | cxx_std_*)
                    [ "$number" = "$standard" ] ||
                        echo "$file:$line: $mention, but the build is C++$standard"
                    ;;
                *)
                    [ "$number" = "$standard" ] || [ "$number" = "$next" ] ||
                        echo "$file:$line: $mention, but the build is C++$standard (only it, and C++$next as a contrast, may be named)"
                    ;;
            esac
        done
done)
if [ -n "$bad" ]; then
    printf '%s\n' "$bad"
    fail "these name another C++ standard than the build's, C++$standard (CMakeLists.txt's ASSIGNOPS_CXX_STANDARD)"
fi
echo "ok: $# files name C++$standard, and no other standard but C++$next, its contrast"
