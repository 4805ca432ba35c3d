// What the application knows of the privileged helper: reachable with its last status, a call
// failed while it was not known to be reachable, not asked yet, missing (no helper answers), or
// incompatible (it speaks a protocol this application does not accept).
#pragma once

#include "LumivaleXPC/HelperErrorCode.h"
#include "LumivaleXPC/HelperStatus.h"

#include <variant>

namespace lumivale {

struct HelperReachability {
    struct Reachable {
        HelperStatus status; // its emergency floor is kept current by floor pushes
        friend bool operator==(const Reachable&, const Reachable&) = default;
    };
    struct Failed {
        HelperErrorCode code;
        friend bool operator==(Failed, Failed) = default;
    };
    struct Unknown {
        friend bool operator==(Unknown, Unknown) = default;
    };
    struct Missing {
        friend bool operator==(Missing, Missing) = default;
    };
    struct Incompatible {
        friend bool operator==(Incompatible, Incompatible) = default;
    };

    std::variant<Reachable, Failed, Unknown, Missing, Incompatible> value = Unknown{};

    static HelperReachability reachable(HelperStatus status) { return {Reachable{std::move(status)}}; }
    static HelperReachability failed(HelperErrorCode code) { return {Failed{code}}; }
    static HelperReachability unknown() { return {Unknown{}}; }
    static HelperReachability missing() { return {Missing{}}; }
    static HelperReachability incompatible() { return {Incompatible{}}; }

    bool isReachable() const { return std::holds_alternative<Reachable>(value); }
    bool isMissing() const { return std::holds_alternative<Missing>(value); }
    bool isIncompatible() const { return std::holds_alternative<Incompatible>(value); }
    // The status of `reachable`; null otherwise.
    const HelperStatus* status() const {
        const auto* reachable = std::get_if<Reachable>(&value);
        return reachable ? &reachable->status : nullptr;
    }

    friend bool operator==(const HelperReachability&, const HelperReachability&) = default;
};

} // namespace lumivale
