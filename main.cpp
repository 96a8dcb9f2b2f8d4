// assignops: what the assignment operator and the ten compound assignment
// operators do to one integer, shown one step at a time.
//
// A compound assignment is a shorter way to write an assignment: c += a
// does what c = c + a does, except that c is evaluated only once (v[i++] += 1
// moves i on once), and likewise for -=, *=, /=, %=, <<=, >>=, &=, ^= and |=.
// Each step works on the value that the step before it left in c, so read
// the program from top to bottom, the way it runs. Step 6 alone starts
// afresh: the 21 that step 5 leaves would give 21 % 21, which is 0 and shows
// nothing about the remainder, so it sets c to 200 first.
//
// Change it and see what happens, but where a comment below says an edit
// would make a step undefined behaviour, C++ promises nothing about what the
// program then does. Build with -Wall -Wextra -fsanitize=undefined, as the
// Linux packages' README shows, to be told.

#include <cstdint>
#include <cstdlib>
#include <iostream>

#include "console.h" // not part of the lesson: the title and the last check

int main()
{
    // Not part of the lesson: the window's title.
    set_console_title("assignops");

    // The = in a's declaration is initialisation, not the operator of step
    // 1: it gives a its first value, and a, being const, can never be
    // assigned. c is declared bare so that step 1 is a real assignment;
    // until then its value is indeterminate, and reading it is undefined.
    // std::int32_t has the same range (-2147483648 to 2147483647) and the
    // same bit patterns wherever it exists, so the limits below hold
    // everywhere.
    const std::int32_t a = 21;
    std::int32_t c;

    // = assigns: c takes a's value. (== would only compare the two.)
    c = a;
    std::cout << "Line 1 - =  Operator, Value of c = : " << c << std::endl;

    c += a;
    std::cout << "Line 2 - += Operator, Value of c = : " << c << std::endl;

    c -= a;
    std::cout << "Line 3 - -= Operator, Value of c = : " << c << std::endl;

    // 21 * 21 is 441. With a above 46340 (or below -46340), a * a would not
    // fit in c: signed overflow is undefined behaviour, not wrap-around.
    c *= a;
    std::cout << "Line 4 - *= Operator, Value of c = : " << c << std::endl;

    // Integer division drops the fraction, rounding toward zero: 441 / 21 is
    // exactly 21, but 440 / 21 would be 20 and -440 / 21 would be -20.
    // Dividing by zero is undefined: a = 0 would make this step undefined,
    // and step 6 too.
    c /= a;
    std::cout << "Line 5 - /= Operator, Value of c = : " << c << std::endl;

    // A remainder that is not zero takes the sign of the left operand:
    // 200 % 21 is 11 (200 is 9 * 21 + 11), and -200 % 21 would be -11,
    // which step 7 may not shift in C++17.
    c = 200;
    c %= a;
    std::cout << "Line 6 - %= Operator, Value of c = : " << c << std::endl;

    // Shifting left by 2 moves every bit up two places, which multiplies by
    // 4 as long as the result fits: 11 becomes 44. In C++17, the standard
    // this program is built to, shifting a negative value left is undefined
    // (-11 << 2), and so is pushing a 1 bit off the top (1073741824 << 2);
    // C++20 defines both: the bits just move, giving -44 and 0. A negative
    // count, or one of 32 or more, is undefined in both.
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

    // ^ is exclusive or, not "to the power of". It sets the bits that only
    // one side has and clears the bits that both sides have: 2 ^ 2 is 0, not
    // 4, while 0 ^ 2 would be 2 and 11 ^ 2 would be 9 (1011 ^ 0010 is 1001).
    c ^= 2;
    std::cout << "Line 10 - ^= Operator, Value of c = : " << c << std::endl;

    // Inclusive or sets the bits that either side has: 0 | 2 is 2.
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
