// A program that aborts after one line: the web page must say that it was
// aborted, and never that it succeeded.

#include "first_line.h" // ASSIGNOPS_FIRST_LINE: tests/expected_output.txt's first line

#include <cstdlib>
#include <iostream>

int main()
{
    std::cout << ASSIGNOPS_FIRST_LINE << std::endl;
    std::abort();
}
