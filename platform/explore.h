// Not part of the lesson: what the explore page's programs read in place of
// the lesson's constants. The page's build makes its programs from main.cpp
// with those lines calling these instead, main a template over the type of
// a and c (platform/explore_page.cmake), and gives this file to the
// compiler ahead of it (-include), so that main.cpp's own lines stay where
// they are.
#ifndef ASSIGNOPS_EXPLORE_H
#define ASSIGNOPS_EXPLORE_H

#include <cstdint>
#include <type_traits>

// Which program the page chose: the standard, checked or not, the edit and
// the type.
extern "C" int explored_program();
// The bits of the learner's value number INDEX, as two halves, low and high.
extern "C" std::uint32_t explored_low(int index);
extern "C" std::uint32_t explored_high(int index);

// Value INDEX as a T. The page has checked that T holds it, and gives a
// negative one in two's complement.
template <typename T> T explored_value(int index)
{
    const std::uint64_t bits =
        (static_cast<std::uint64_t>(explored_high(index)) << 32) |
        explored_low(index);
    if constexpr (std::is_signed_v<T>) {
        return static_cast<T>(static_cast<std::int64_t>(bits));
    } else {
        return static_cast<T>(bits);
    }
}

// A shift count: an int, as the lesson's 2 is.
inline int explored_count(int index)
{
    return static_cast<std::int32_t>(explored_low(index));
}

#endif
