// assignops: what the assignment operator and the ten compound assignment
// operators do to one integer, shown one step at a time.
//
// A compound assignment is a shorter way to write an assignment: c += a
// means c = c + a, c -= a means c = c - a, and likewise for *=, /=, %=,
// <<=, >>=, &=, ^= and |=. Each step works on the value that the step before
// it left in c, so read the program from top to bottom, the way it runs.
// Step 6 alone starts afresh: the 21 that step 5 leaves would give 21 % 21,
// which is 0 and shows nothing about the remainder, so it sets c to 200
// first.

#include <cstdint>
#include <cstdlib>
#include <iostream>

#include "console.h"

int main()
{
    set_console_title("assignops");

    // std::int32_t is exactly 32 bits wherever the program is built, so
    // every step gives the same result on every platform. c has no value
    // until the first step gives it one.
    const std::int32_t a = 21;
    std::int32_t c;

    c = a;
    std::cout << "Line 1 - =  Operator, Value of c = : " << c << std::endl;

    c += a;
    std::cout << "Line 2 - += Operator, Value of c = : " << c << std::endl;

    c -= a;
    std::cout << "Line 3 - -= Operator, Value of c = : " << c << std::endl;

    c *= a;
    std::cout << "Line 4 - *= Operator, Value of c = : " << c << std::endl;

    // Integer division drops the fraction, rounding toward zero: 441 / 21 is
    // exactly 21, but 440 / 21 would be 20 and -440 / 21 would be -20.
    c /= a;
    std::cout << "Line 5 - /= Operator, Value of c = : " << c << std::endl;

    // The remainder takes the sign of the left operand: 200 % 21 is 11
    // (200 is 9 * 21 + 11), and -200 % 21 would be -11.
    c = 200;
    c %= a;
    std::cout << "Line 6 - %= Operator, Value of c = : " << c << std::endl;

    // Shifting left by 2 moves every bit up two places, which multiplies by
    // 4: 11 becomes 44.
    c <<= 2;
    std::cout << "Line 7 - <<= Operator, Value of c = : " << c << std::endl;

    // Shifting right by 2 moves every bit down two places: 44 becomes 11.
    // Because c is signed, the sign bit is copied into the places that open
    // up at the top, so a negative value stays negative. That is division by
    // 4 rounding down, not toward zero as / does: -45 >> 2 is -12 where
    // -45 / 4 is -11, and -1 >> 2 stays -1. This program is C++17, where
    // shifting a negative value right is left to each compiler to define;
    // GCC, Clang and MSVC all copy the sign bit, and C++20 made that the rule.
    c >>= 2;
    std::cout << "Line 8 - >>= Operator, Value of c = : " << c << std::endl;

    // 11 is binary 1011 and 2 is 0010: only the bit they share survives.
    c &= 2;
    std::cout << "Line 9 - &= Operator, Value of c = : " << c << std::endl;

    // Exclusive or sets the bits that only one side has and clears the bits
    // that both sides have: 2 ^ 2 is 0, while 0 ^ 2 would be 2 and 11 ^ 2
    // would be 9 (1011 ^ 0010 is 1001).
    c ^= 2;
    std::cout << "Line 10 - ^= Operator, Value of c = : " << c << std::endl;

    // Inclusive or sets the bits that either side has: 0 | 2 is 2.
    c |= 2;
    std::cout << "Line 11 - |= Operator, Value of c = : " << c << std::endl;

    // A report that never arrived must not end in success. Flush once more
    // before looking, so that whatever the lines above end with, everything
    // has either reached the output or failed by now (a full disk, a closed
    // output). Some file systems (NFS, some FUSE ones) report a failed write
    // only when the file is closed, so close the output too, and look again.
    std::cout.flush();
    if (!std::cout || !close_output()) {
        const char* const reason = write_error_reason();
        std::cerr << "assignops: write error: " << reason << std::endl;
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}
