// What the tray label, the popover and the status action show: the session's state, or that the
// helper is missing while no session is active.
#pragma once

#include "LumivaleCore/SessionEndReason.h"

#include <variant>

namespace lumivale {

struct AppStatus {
    struct Ended {
        SessionEndReason reason;
        friend bool operator==(const Ended&, const Ended&) = default;
    };
    struct Idle {
        friend bool operator==(Idle, Idle) = default;
    };
    struct Armed {
        friend bool operator==(Armed, Armed) = default;
    };
    struct Holding {
        friend bool operator==(Holding, Holding) = default;
    };
    struct HelperMissing {
        friend bool operator==(HelperMissing, HelperMissing) = default;
    };

    std::variant<Ended, Idle, Armed, Holding, HelperMissing> value;

    static AppStatus ended(SessionEndReason reason) { return {Ended{std::move(reason)}}; }
    static AppStatus idle() { return {Idle{}}; }
    static AppStatus armed() { return {Armed{}}; }
    static AppStatus holding() { return {Holding{}}; }
    static AppStatus helperMissing() { return {HelperMissing{}}; }

    friend bool operator==(const AppStatus&, const AppStatus&) = default;
};

} // namespace lumivale
