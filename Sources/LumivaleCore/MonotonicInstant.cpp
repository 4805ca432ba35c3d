#include "LumivaleCore/MonotonicInstant.h"

#include "LumivaleCore/ShortestDecimal.h"

namespace lumivale {

std::string MonotonicInstant::description() const { return "mono(" + shortestDecimal(seconds) + ")"; }

} // namespace lumivale
