#include "LumivaleApp/URLIntake/ForwardedAncestry.h"

#include <algorithm>

namespace lumivale::app {

std::optional<pid_t> ForwardedAncestry::parentID(pid_t pid) const {
    if (parents_.empty()) return std::nullopt;
    if (pid == forwarder) return parents_.front();
    const auto found = std::find(parents_.begin(), parents_.end(), pid);
    if (found == parents_.end() || found + 1 == parents_.end()) return std::nullopt;
    return *(found + 1);
}

} // namespace lumivale::app
