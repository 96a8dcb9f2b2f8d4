// What bench/startup.sh compares assignops with: the same eleven lines
// written through C's stdio, linked the same way and with the same
// hardening, so that the difference is what the C++ streams cost at
// start-up. Built only on request (cmake --build ... --target
// stdio_baseline), and never installed.
#include <cstdio>

int main()
{
    int c = 21;
    std::printf("Line 1 - =  Operator, Value of c = : %d\n", c);
    c += 21;
    std::printf("Line 2 - += Operator, Value of c = : %d\n", c);
    c -= 21;
    std::printf("Line 3 - -= Operator, Value of c = : %d\n", c);
    c *= 21;
    std::printf("Line 4 - *= Operator, Value of c = : %d\n", c);
    c /= 21;
    std::printf("Line 5 - /= Operator, Value of c = : %d\n", c);
    c = 200 % 21;
    std::printf("Line 6 - %%= Operator, Value of c = : %d\n", c);
    c <<= 2;
    std::printf("Line 7 - <<= Operator, Value of c = : %d\n", c);
    c >>= 2;
    std::printf("Line 8 - >>= Operator, Value of c = : %d\n", c);
    c &= 2;
    std::printf("Line 9 - &= Operator, Value of c = : %d\n", c);
    c ^= 2;
    std::printf("Line 10 - ^= Operator, Value of c = : %d\n", c);
    c |= 2;
    std::printf("Line 11 - |= Operator, Value of c = : %d\n", c);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
