// The rules of grabbing a key on the X server. A grab matches one exact modifier state, so the
// combination is grabbed once for each state of the lock modifiers (Caps Lock, Num Lock); and a
// key held down repeats as release/press pairs with the same time stamp, which are no new presses.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace lumivale::KeyGrabRules {

inline constexpr std::uint16_t lockMask = 0x0002; // Caps Lock

// The modifier states to grab: the combination with every subset of Caps Lock and Num Lock
// (numLockMask 0: not mapped, so two states). No duplicates.
std::vector<std::uint16_t> lockVariants(std::uint16_t modifiers, std::uint16_t numLockMask);

// Whether a key event's modifier state is the combination, whatever the lock modifiers are.
bool matches(std::uint16_t state, std::uint16_t modifiers, std::uint16_t numLockMask);

// Tells presses from auto-repeat.
class RepeatFilter {
public:
    void released(std::uint32_t time) { lastRelease_ = time; }
    // True for a new press; false for a press that follows its release at the same instant.
    bool pressed(std::uint32_t time) {
        const bool repeat = lastRelease_ && *lastRelease_ == time;
        lastRelease_.reset();
        return !repeat;
    }

private:
    std::optional<std::uint32_t> lastRelease_;
};

} // namespace lumivale::KeyGrabRules
