// Readable power events in test failure messages.
#pragma once

#include "Platform/PowerManagement/PowerEvent.h"

#include <ostream>

namespace lumivale {

inline void PrintTo(const PowerEvent& event, std::ostream* out) {
    *out << "{" << rawValue(event.kind) << ", \"" << event.name << "\"}";
}

} // namespace lumivale
