// What the global hot key needs of the desktop: take one key combination for the whole session and
// report its presses. Implementations: a key grab on the X server, the desktop portal's global
// shortcuts, and a double in tests.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace lumivale {

// A key by its X keysym and the X modifier mask that must be held (Mod1 = Alt, Mod4 = Super).
struct KeyCombination {
    static constexpr std::uint16_t altMask = 0x0008;   // Mod1
    static constexpr std::uint16_t superMask = 0x0040; // Mod4
    static constexpr std::uint32_t keysymL = 0x006c;   // XK_l

    std::uint32_t keysym = keysymL;
    std::uint16_t modifiers = altMask | superMask;

    friend bool operator==(const KeyCombination&, const KeyCombination&) = default;
};

class HotKeyBackend {
public:
    virtual ~HotKeyBackend() = default;

    // Takes the combination; false when the desktop refused it (another program holds it). Presses
    // call `pressed` on the main thread, once per press, until release().
    virtual bool grab(const KeyCombination& combination, std::function<void()> pressed) = 0;
    virtual void release() = 0;
    // For the log: "X11", "portal".
    virtual std::string name() const = 0;
};

} // namespace lumivale
