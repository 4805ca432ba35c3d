// What one run of a helper installer reports.
#pragma once

#include <string>
#include <variant>

namespace lumivale {

struct PrivilegedRunOutcome {
    struct Succeeded {
        std::string output; // whatever the privileged step printed, maybe empty
        bool operator==(const Succeeded&) const = default;
    };
    struct Failed {
        std::string message; // one line for the user
        std::string output;  // the full text for a details view
        bool operator==(const Failed&) const = default;
    };
    struct Cancelled {
        bool operator==(const Cancelled&) const = default;
    };
    // The request was accepted but the user must still approve the helper.
    struct RequiresApproval {
        bool operator==(const RequiresApproval&) const = default;
    };

    std::variant<Succeeded, Failed, Cancelled, RequiresApproval> value;
    bool operator==(const PrivilegedRunOutcome&) const = default;

    static PrivilegedRunOutcome succeeded(std::string output) { return {Succeeded{std::move(output)}}; }
    static PrivilegedRunOutcome failed(std::string message, std::string output) {
        return {Failed{std::move(message), std::move(output)}};
    }
    static PrivilegedRunOutcome cancelled() { return {Cancelled{}}; }
    static PrivilegedRunOutcome requiresApproval() { return {RequiresApproval{}}; }
};

} // namespace lumivale
