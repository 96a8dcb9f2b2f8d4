// A program that aborts after one line: the web page must say that it was
// aborted, and never that it succeeded.

#include <cstdlib>
#include <iostream>

int main()
{
    std::cout << "Line 1 - =  Operator, Value of c = : 21" << std::endl;
    std::abort();
}
