// The one problem the controller shows to the user: a lease release or an emergency-floor push
// that failed, or a start refused because the helper is missing or incompatible.
#pragma once

#include "LumivaleXPC/HelperErrorCode.h"

#include <variant>

namespace lumivale {

struct AppIssue {
    struct ReleaseFailed {
        HelperErrorCode code;
        friend bool operator==(ReleaseFailed, ReleaseFailed) = default;
    };
    struct FloorSyncFailed {
        HelperErrorCode code;
        friend bool operator==(FloorSyncFailed, FloorSyncFailed) = default;
    };
    struct HelperUnavailable {
        friend bool operator==(HelperUnavailable, HelperUnavailable) = default;
    };
    struct HelperIncompatible {
        friend bool operator==(HelperIncompatible, HelperIncompatible) = default;
    };

    std::variant<ReleaseFailed, FloorSyncFailed, HelperUnavailable, HelperIncompatible> value;

    static AppIssue releaseFailed(HelperErrorCode code) { return {ReleaseFailed{code}}; }
    static AppIssue floorSyncFailed(HelperErrorCode code) { return {FloorSyncFailed{code}}; }
    static AppIssue helperUnavailable() { return {HelperUnavailable{}}; }
    static AppIssue helperIncompatible() { return {HelperIncompatible{}}; }

    bool isReleaseFailed() const { return std::holds_alternative<ReleaseFailed>(value); }
    bool isFloorSyncFailed() const { return std::holds_alternative<FloorSyncFailed>(value); }

    friend bool operator==(const AppIssue&, const AppIssue&) = default;
};

} // namespace lumivale
