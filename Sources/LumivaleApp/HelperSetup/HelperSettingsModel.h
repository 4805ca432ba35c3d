// What the helper tab of the settings window shows: the helper's displayed state and, while it
// answers, its version, the sleep block, the leases, the emergency floor and its last action; then
// the installation actions with their feedback, or, where no installer can run, the command to
// install it by hand.
#pragma once

#include "LumivaleApp/HelperSetup/SetupFacts.h"
#include "LumivaleApp/Views/StatusStyle.h"
#include "LumivaleAppKit/HelperInstallation/HelperInstallState.h"
#include "LumivaleController/L10n/Localizer.h"

#include <optional>
#include <string>
#include <vector>

namespace lumivale::app {

struct HelperSettingsInputs {
    SetupFacts facts;
    std::string installCommand; // for the manual route
};

struct HelperSettingsModel {
    struct Row {
        std::string title;
        std::string value;
        friend bool operator==(const Row&, const Row&) = default;
    };
    struct Installer {
        std::optional<std::string> notice;
        std::optional<HelperSetupAction> primary; // prominent
        std::vector<HelperSetupAction> others;    // repair and uninstall, in this order
        std::string hint;
        friend bool operator==(const Installer&, const Installer&) = default;
    };
    struct Manual {
        std::string text;
        std::string command;
        friend bool operator==(const Manual&, const Manual&) = default;
    };

    std::string statusHeader;
    Row state; // value: the state text
    std::string stateSymbol;
    NamedColor stateTint = NamedColor::secondary;
    // Only while the helper answers.
    std::vector<Row> details;                   // version, sleep block, leases, emergency floor
    std::optional<std::string> emergencyActive; // a red alert line
    std::optional<Row> lastAction;
    std::string refreshButton;
    bool refreshEnabled = true;

    std::string installHeader;
    std::optional<Installer> installer; // exactly one of installer and manual
    std::optional<Manual> manual;
    std::string onboardingButton;

    friend bool operator==(const HelperSettingsModel&, const HelperSettingsModel&) = default;

    static HelperSettingsModel of(const HelperSettingsInputs& inputs, const Localizer& text);
    static std::string stateText(const HelperInstallState& state, const Localizer& text);
};

} // namespace lumivale::app
