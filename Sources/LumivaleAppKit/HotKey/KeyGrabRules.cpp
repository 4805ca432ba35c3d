#include "LumivaleAppKit/HotKey/KeyGrabRules.h"

#include <algorithm>

namespace lumivale::KeyGrabRules {

std::vector<std::uint16_t> lockVariants(std::uint16_t modifiers, std::uint16_t numLockMask) {
    std::vector<std::uint16_t> variants;
    for (const std::uint16_t extra :
         {std::uint16_t{0}, lockMask, numLockMask, static_cast<std::uint16_t>(lockMask | numLockMask)}) {
        const auto state = static_cast<std::uint16_t>(modifiers | extra);
        if (std::find(variants.begin(), variants.end(), state) == variants.end()) variants.push_back(state);
    }
    return variants;
}

bool matches(std::uint16_t state, std::uint16_t modifiers, std::uint16_t numLockMask) {
    // Only the eight modifier bits count; the rest are pointer buttons.
    const auto ignored = static_cast<std::uint16_t>(lockMask | numLockMask);
    return (state & 0x00ff & ~ignored) == (modifiers & ~ignored);
}

} // namespace lumivale::KeyGrabRules
