// The helper's report of its state, sent as JSON in reply to the status request: compact, keys of
// every object sorted, dates as seconds since 1970 (fraction kept). All nine top-level keys are
// always written, the three optional ones as null when absent; inside a lease "pid" and inside the
// last action "detail" are left out when absent.
//
//   {"clamshellCausesSleep":null,"emergencyActive":false,"emergencyFloorPercent":8,
//    "helperVersion":"1.0.0","lastAction":{"at":1767225600.5,"kind":"start","succeeded":true},
//    "leases":[{"clientID":"app","expiresAt":1767225690.5,"pid":4711,"reason":"app: timer"}],
//    "lidClosed":true,"protocolVersion":4,"sleepDisabled":true}
#pragma once

#include "LumivaleCore/Date.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumivale {

struct HelperStatus {
    // The helper keeps at most this many user-perceived characters of a lease reason.
    static constexpr std::size_t maxReasonLength = 64;

    struct LeaseInfo {
        std::string clientID;
        std::string reason;
        Date expiresAt;
        std::optional<std::int32_t> pid; // absent when the helper does not know the holder

        friend bool operator==(const LeaseInfo&, const LeaseInfo&) = default;
    };

    struct LastAction {
        // The kinds the helper records, in this order.
        static constexpr std::array<std::string_view, 7> knownKinds = {
            "start", "shutdown", "emergency", "goingDown", "setSleepDisabled", "verifySleepDisabled", "forceSleep"};

        std::string kind;
        Date at;
        bool succeeded = false;
        std::optional<std::string> detail; // for example "true" for a set or verified sleep setting

        friend bool operator==(const LastAction&, const LastAction&) = default;
    };

    std::string helperVersion;
    std::int64_t protocolVersion = 0;
    bool sleepDisabled = false;
    std::optional<bool> lidClosed;            // absent when unknown
    std::optional<bool> clamshellCausesSleep; // absent when unknown
    std::vector<LeaseInfo> leases;            // in the helper's lease order
    std::optional<LastAction> lastAction;     // absent before the first action
    std::int64_t emergencyFloorPercent = 0;
    bool emergencyActive = false;

    friend bool operator==(const HelperStatus&, const HelperStatus&) = default;

    // Throws json::EncodingError (a non-finite date, text that is not UTF-8).
    std::string encoded() const;
    // Throws HelperError internalError "Malformed HelperStatus: <what the decoder found>".
    static HelperStatus decode(std::string_view data);
};

} // namespace lumivale
