// How a start turned out, as a desktop action reads it right after awaiting the start.
#pragma once

#include "LumivaleCore/SessionEndReason.h"

#include <variant>

namespace lumivale {

struct StartOutcome {
    struct Ended { // the session ended at once, for this reason
        SessionEndReason reason;
        friend bool operator==(const Ended&, const Ended&) = default;
    };
    struct Started {
        friend bool operator==(Started, Started) = default;
    };
    struct HelperMissing {
        friend bool operator==(HelperMissing, HelperMissing) = default;
    };

    std::variant<Ended, Started, HelperMissing> value;

    static StartOutcome ended(SessionEndReason reason) { return {Ended{std::move(reason)}}; }
    static StartOutcome started() { return {Started{}}; }
    static StartOutcome helperMissing() { return {HelperMissing{}}; }

    friend bool operator==(const StartOutcome&, const StartOutcome&) = default;
};

} // namespace lumivale
