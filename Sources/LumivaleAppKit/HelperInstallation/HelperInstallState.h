// The helper's installation state as the views show it, derived from what the controller knows of
// the helper and from this application's version, with the action it suggests.
#pragma once

#include "LumivaleAppKit/HelperInstallation/HelperSetupAction.h"
#include "LumivaleController/HelperReachability.h"

#include <optional>
#include <string>
#include <type_traits>
#include <variant>

namespace lumivale {

struct HelperInstallState {
    struct Current {
        std::string version;
        bool operator==(const Current&) const = default;
    };
    struct UpdateAvailable {
        std::string installed; // the installed helper's version, with " · v3" for an older protocol
        bool operator==(const UpdateAvailable&) const = default;
    };
    struct Malfunctioning {
        HelperErrorCode code;
        bool operator==(const Malfunctioning&) const = default;
    };
    struct Checking {
        bool operator==(const Checking&) const = default;
    };
    struct NotInstalled {
        bool operator==(const NotInstalled&) const = default;
    };
    struct UpdateRequired {
        bool operator==(const UpdateRequired&) const = default;
    };

    std::variant<Current, UpdateAvailable, Malfunctioning, Checking, NotInstalled, UpdateRequired> value;
    bool operator==(const HelperInstallState&) const = default;

    HelperInstallState(const HelperReachability& reachability, const std::string& appVersion);
    template <class Case>
    requires(!std::is_same_v<Case, HelperInstallState>) HelperInstallState(Case state) : value(std::move(state)) {}

    std::optional<HelperSetupAction> primaryAction() const;
    bool isInstalled() const;
    template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
};

} // namespace lumivale
