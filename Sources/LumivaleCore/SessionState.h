// Where a session stands in its lifecycle: idle, armed (auto mode waiting for demand), holding
// (wanting the machine awake), or ended with its reason. Ended is final.
#pragma once

#include "LumivaleCore/SessionEndReason.h"

#include <variant>

namespace lumivale {

struct SessionState {
    struct Idle {
        friend bool operator==(Idle, Idle) = default;
    };
    struct Armed {
        friend bool operator==(Armed, Armed) = default;
    };
    struct Holding {
        friend bool operator==(Holding, Holding) = default;
    };
    struct Ended {
        SessionEndReason reason;
        friend bool operator==(const Ended&, const Ended&) = default;
    };

    std::variant<Idle, Armed, Holding, Ended> value;

    static SessionState idle() { return {Idle{}}; }
    static SessionState armed() { return {Armed{}}; }
    static SessionState holding() { return {Holding{}}; }
    static SessionState ended(SessionEndReason reason) { return {Ended{std::move(reason)}}; }

    bool isIdle() const { return std::holds_alternative<Idle>(value); }
    bool isArmed() const { return std::holds_alternative<Armed>(value); }
    bool isHolding() const { return std::holds_alternative<Holding>(value); }
    const SessionEndReason* endReason() const {
        const auto* ended = std::get_if<Ended>(&value);
        return ended ? &ended->reason : nullptr;
    }
    bool isActive() const { return isArmed() || isHolding(); }

    friend bool operator==(const SessionState&, const SessionState&) = default;
};

} // namespace lumivale
