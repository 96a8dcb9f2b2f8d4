#include "explore.h"

#include <emscripten.h>

// The page starts each run with a fresh instance, to which it gives the
// program it chose and the values it has checked, as
// Module.explored = { program, low: [...], high: [...] }.
EM_JS(int, explored_program, (), { return Module["explored"]["program"] | 0; });

EM_JS(std::uint32_t, explored_low, (int index),
      { return Module["explored"]["low"][index] >>> 0; });

EM_JS(std::uint32_t, explored_high, (int index),
      { return Module["explored"]["high"][index] >>> 0; });
