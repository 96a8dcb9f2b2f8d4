// Not part of the lesson: what the explore page's programs read in place of
// the lesson's two values, a's 21 and step 6's 200. The page's build makes
// its program from main.cpp with those two lines calling these instead
// (platform/explore_page.cmake), and gives this file to the compiler ahead
// of it (-include), so that main.cpp's own lines stay where they are.
#ifndef ASSIGNOPS_EXPLORE_H
#define ASSIGNOPS_EXPLORE_H

#include <cstdint>

// The value of a that the learner chose on the page.
extern "C" std::int32_t explored_a();
// The value that step 6 starts from.
extern "C" std::int32_t explored_start();

#endif
