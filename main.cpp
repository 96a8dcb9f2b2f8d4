// assignops: what the assignment operator and the ten compound assignment
// operators do to one integer, shown one step at a time.
//
// Every step works on the value that the step before it left in c, so read
// the program from top to bottom, the way it runs.

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "console_title.h"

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

    // Shifting right by 2 divides by 4, and because c is signed the sign bit
    // is copied into the places that open up at the top, so a negative value
    // would stay negative (-44 >> 2 is -11). C++20 guarantees this; the
    // compilers this program is built with have always done it.
    c >>= 2;
    std::cout << "Line 8 - >>= Operator, Value of c = : " << c << std::endl;

    // 11 is binary 1011 and 2 is 0010: only the bit they share survives.
    c &= 2;
    std::cout << "Line 9 - &= Operator, Value of c = : " << c << std::endl;

    // Exclusive or clears the bits that both sides have: 2 ^ 2 is 0.
    c ^= 2;
    std::cout << "Line 10 - ^= Operator, Value of c = : " << c << std::endl;

    // Inclusive or sets the bits that either side has: 0 | 2 is 2.
    c |= 2;
    std::cout << "Line 11 - |= Operator, Value of c = : " << c << std::endl;

    // std::endl flushed each line, so a write that failed (a full disk, a
    // closed output) has left the stream in a failed state by now. A report
    // that never arrived must not end in success.
    if (!std::cout) {
        const int reason = errno;
        std::cerr << "assignops: write error";
        if (reason != 0) {
            std::cerr << ": " << std::strerror(reason);
        }
        std::cerr << std::endl;
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}
