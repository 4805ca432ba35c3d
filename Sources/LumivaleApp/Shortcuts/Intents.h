// The four desktop actions over the controller: start (until stopped, or for 1 to 1440 minutes),
// stop, toggle auto mode and read the status. A start runs the controller's ordinary start and is
// judged by how it turned out; stop, toggle and status never fail once the controller is reached.
#pragma once

#include "LumivaleController/Async/Task.h"
#include "LumivaleCore/ClosedRange.h"
#include "Platform/SystemError/Result.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace lumivale {
class AppController;
class Localizer;
} // namespace lumivale

namespace lumivale::app {

struct ShortcutError {
    enum class Kind {
        invalidMinutes, // outside 1...1440: refused, never clamped
        notRunning,     // no controller
        helperMissing,  // the helper is missing or incompatible, or the start left the session idle
        refused,        // the session ended at once; the text is the localized end reason
    };
    Kind kind;
    std::string text; // localized, as the caller shows it
    friend bool operator==(const ShortcutError&, const ShortcutError&) = default;
};

// What an action without a value gives (not std::monostate: the coroutine task keeps its own
// monostate for "no result yet" and would take ours for it).
struct ShortcutDone {
    friend bool operator==(ShortcutDone, ShortcutDone) = default;
};

template <class T> using ShortcutResult = Result<T, ShortcutError>;

// The four actions, each a small value run against the controller as the bridge gave it (null: not
// running). `perform` copies what it needs, so the operation may outlive the action value.

// Starts a session: until stopped, or for 1 to 1440 minutes; answers with the holding status text.
struct StartKeepAwakeIntent {
    static constexpr ClosedRange<std::int64_t> minutesRange{1, 1440};

    std::optional<std::int64_t> minutes; // absent: until stopped

    async::Task<ShortcutResult<std::string>> perform(std::shared_ptr<AppController> controller,
                                                     const Localizer& text) const;
};

// Stops the session; succeeds also when nothing runs.
struct StopKeepAwakeIntent {
    async::Task<ShortcutResult<ShortcutDone>> perform(std::shared_ptr<AppController> controller,
                                                      const Localizer& text) const;
};

// True when an auto session is active after the toggle (also false when its start was refused).
struct ToggleAutoModeIntent {
    async::Task<ShortcutResult<bool>> perform(std::shared_ptr<AppController> controller, const Localizer& text) const;
};

// The status title as the popover's header shows it.
struct GetStatusIntent {
    ShortcutResult<std::string> perform(const std::shared_ptr<AppController>& controller, const Localizer& text) const;
};

} // namespace lumivale::app
