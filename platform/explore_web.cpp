#include "explore.h"

#include <emscripten.h>

// The page starts each run with a fresh module, to which it gives the two
// values it has checked are whole numbers that std::int32_t holds, as
// Module.explored = [a, start].
EM_JS(std::int32_t, explored_a, (), { return Module["explored"][0] | 0; });

EM_JS(std::int32_t, explored_start, (), { return Module["explored"][1] | 0; });
