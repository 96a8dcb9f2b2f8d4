// assignops: what the assignment operator = and the ten compound assignment
// operators do to one integer, c. Run it, then read it from top to bottom:
// each step works on the value that the step before it left in c.
// Notes: lesson-notes (beside this file, or doc/). Checked build: see README.

#include <cstdint>
#include <cstdlib>
#include <iostream>

#include "console.h" // not part of the lesson: the title and the last check

int main()
{
    // Not part of the lesson: the window's title.
    set_console_title("assignops");

    // std::int32_t is a type of whole numbers of exactly 32 bits. a is a
    // constant, 21; c is "indeterminate" until step 1: unknown, not to be read.
    const std::int32_t a = 21;
    std::int32_t c;

    // = assigns: c takes the value of a. (== would only compare the two, and
    // leave c indeterminate.)
    c = a;
    std::cout << "Line 1 - =  Operator, Value of c = : " << c << std::endl;

    // c += a is short for c = c + a: 21 + 21 is 42.
    c += a;
    std::cout << "Line 2 - += Operator, Value of c = : " << c << std::endl;

    // c -= a is c = c - a: 42 - 21 is 21 again.
    c -= a;
    std::cout << "Line 3 - -= Operator, Value of c = : " << c << std::endl;

    // 21 * 21 is 441. With a above 46340 or below -46340, a * a overflows c:
    // undefined behaviour. It may look like a wrap-around; C++ promises none.
    c *= a;
    std::cout << "Line 4 - *= Operator, Value of c = : " << c << std::endl;

    // Whole-number division drops the fraction: 441 / 21 is 21, and 440 / 21
    // would be 20, not 20.95. Dividing by zero (a = 0) is undefined.
    c /= a;
    std::cout << "Line 5 - /= Operator, Value of c = : " << c << std::endl;

    // % gives the remainder: 200 is 9 * 21 + 11, so 200 % 21 is 11. c starts
    // again from 200 because 21 % 21 is 0, which says little about remainders.
    c = 200;
    c %= a;
    std::cout << "Line 6 - %= Operator, Value of c = : " << c << std::endl;

    // Shifting left by 2 moves every bit up two places: 11 (binary 1011)
    // becomes 44 (binary 101100), which is 11 * 4.
    c <<= 2;
    std::cout << "Line 7 - <<= Operator, Value of c = : " << c << std::endl;

    // Shifting right by 2 moves every bit down two places, and the bottom two
    // fall off: 44 (101100) becomes 11 (1011), which is 44 / 4.
    c >>= 2;
    std::cout << "Line 8 - >>= Operator, Value of c = : " << c << std::endl;

    // & keeps the bits that both sides have: 11 is binary 1011 and 2 is 0010,
    // so only 0010 is left, which is 2.
    c &= 2;
    std::cout << "Line 9 - &= Operator, Value of c = : " << c << std::endl;

    // ^ is "exclusive or", not "to the power of": it keeps the bits that only
    // one side has. 2 ^ 2 is 0, not 4: 0010 and 0010 differ in no bit.
    c ^= 2;
    std::cout << "Line 10 - ^= Operator, Value of c = : " << c << std::endl;

    // | keeps the bits that either side has: 0 (0000) | 2 (0010) is 2 (0010).
    c |= 2;
    std::cout << "Line 11 - |= Operator, Value of c = : " << c << std::endl;

    // Not part of the lesson: make sure the lines really arrived.
    std::cout.flush();
    if (!std::cout || !close_output()) {
        const char* const reason = write_error_reason();
        std::cerr << "assignops: write error: " << reason << std::endl;
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}
