/*
 * Turns the setup facts and a localizer into a plain value that the tab can copy into its widgets
 * and that can be compared with ==. The displayed state decides the state line, the notice and the
 * secondary actions, while the helper's own status decides the detail rows. The two come from
 * separate inputs, so a previewed state changes the first group and leaves the details alone. The
 * code keeps no state between calls.
 */
#include "LumivaleApp/HelperSetup/HelperSettingsModel.h"

#include "LumivaleCore/VariantCase.h"
#include "LumivaleCore/Version.h"

namespace lumivale::app {

namespace {

struct StateLook {
    const char* symbol;
    NamedColor tint;
};

// The last line catches the states not tested above: not installed, malfunctioning and update
// required. A newly added state would also get the orange warning here without a compile error,
// unlike in stateText().
StateLook lookOf(const HelperInstallState& state) {
    if (state.is<HelperInstallState::Current>()) return {"checkmark.seal.fill", NamedColor::green};
    if (state.is<HelperInstallState::UpdateAvailable>()) return {"arrow.down.circle.fill", NamedColor::blue};
    if (state.is<HelperInstallState::Checking>()) return {"circle.dashed", NamedColor::secondary};
    return {"exclamationmark.triangle.fill", NamedColor::orange};
}

// The order sets the priority, since only one notice fits: with a legacy helper present and an
// update available, the legacy text wins. States without a notice return nullopt, which hides the
// label.
std::optional<std::string> noticeOf(const HelperSettingsInputs& inputs, const Localizer& text) {
    if (inputs.facts.legacyHelperInstalled) return text.tr("setup.legacy.text");
    if (const auto* update = std::get_if<HelperInstallState::UpdateAvailable>(&inputs.facts.displayed.value))
        return text.format("setup.updateAvailable", update->installed, std::string(LumivaleCore::version));
    if (inputs.facts.displayed.is<HelperInstallState::UpdateRequired>()) return text.tr("setup.updateRequired");
    return std::nullopt;
}

} // namespace

// std::visit needs a handler for each alternative, so a new state has to be given its text here
// before the code compiles.
std::string HelperSettingsModel::stateText(const HelperInstallState& state, const Localizer& text) {
    return std::visit(
        Overloaded{
            [&](const HelperInstallState::Current&) { return text.tr("helper.state.reachable"); },
            [&](const HelperInstallState::UpdateAvailable& update) {
                return text.format("helper.state.updateAvailable", update.installed);
            },
            [&](const HelperInstallState::Malfunctioning& failed) {
                // The error code's case name serves as the lookup key for its text, so renaming a
                // case also affects the localized strings.
                return text.format("helper.state.failed", text.helperError(caseName(failed.code)));
            },
            [&](const HelperInstallState::Checking&) { return text.tr("helper.state.unknown"); },
            [&](const HelperInstallState::NotInstalled&) { return text.tr("helper.state.missing"); },
            [&](const HelperInstallState::UpdateRequired&) { return text.tr("helper.state.incompatible"); },
        },
        state.value);
}

HelperSettingsModel HelperSettingsModel::of(const HelperSettingsInputs& inputs, const Localizer& text) {
    HelperSettingsModel content;
    content.statusHeader = text.tr("settings.helper.status");
    content.state = {text.tr("settings.helper.state"), stateText(inputs.facts.displayed, text)};
    const auto look = lookOf(inputs.facts.displayed);
    content.stateSymbol = look.symbol;
    content.stateTint = look.tint;

    // A null status leaves details, emergencyActive and lastAction empty, and the tab then shows
    // none of them.
    if (const auto* status = inputs.facts.helper.status()) {
        std::string leases;
        // The separator goes before each reason once the string has text: "a" and "b" become "a",
        // then "a, b". No leases leave it empty, which selects the "none" text below.
        for (const auto& lease : status->leases) leases += (leases.empty() ? "" : ", ") + lease.reason;
        // Version 1.2.0 with protocol 3 reads "1.2.0 · v3", and a floor of 10 reads "10 %".
        content.details = {
            {text.tr("settings.helper.version"),
             status->helperVersion + " \u00B7 v" + std::to_string(status->protocolVersion)},
            {text.tr("settings.helper.sleepDisabled"), text.tr(status->sleepDisabled ? "common.yes" : "common.no")},
            {text.tr("settings.helper.leases"), leases.empty() ? text.tr("settings.helper.leases.none") : leases},
            {text.tr("settings.helper.emergencyFloor"), std::to_string(status->emergencyFloorPercent) + " %"},
        };
        if (status->emergencyActive) content.emergencyActive = text.tr("settings.helper.emergencyActive");
        // Binds the optional itself and tests whether it holds a value. The cross is added only
        // after a failed action; a successful one ends with its time.
        if (const auto& last = status->lastAction)
            content.lastAction = Row{text.tr("settings.helper.lastAction"), text.helperAction(*last) + " \u00B7 " +
                                                                                text.dateTime(last->at) +
                                                                                (last->succeeded ? "" : " \u2717")};
    }
    content.refreshButton = text.tr("settings.helper.refresh");
    content.refreshEnabled = !inputs.facts.actionRunning;

    content.installHeader = text.tr("settings.helper.install");
    // The two branches keep the rule that exactly one of installer and manual is set.
    if (inputs.facts.installerAvailable) {
        Installer installer;
        installer.notice = noticeOf(inputs, text);
        installer.primary = inputs.facts.offered;
        const auto& state = inputs.facts.displayed;
        // Checking and NotInstalled are left out, so they offer neither repair nor uninstall.
        const bool installed =
            state.is<HelperInstallState::Current>() || state.is<HelperInstallState::UpdateAvailable>() ||
            state.is<HelperInstallState::Malfunctioning>() || state.is<HelperInstallState::UpdateRequired>();
        if (installed) {
            // A current helper gets repair and uninstall, a malfunctioning one only uninstall. The
            // primary action is taken from the facts as it is and may be absent.
            if (!state.is<HelperInstallState::Malfunctioning>()) installer.others.push_back(HelperSetupAction::repair);
            installer.others.push_back(HelperSetupAction::uninstall);
        }
        // The + binds tighter than the conditional, so the developer note is added to the ordinary
        // hint only, never to the system approval one.
        installer.hint = inputs.facts.usesSystemApproval ? text.tr("setup.auth.hint.system")
                                                         : text.tr("setup.auth.hint") + " " + text.tr("setup.devNote");
        content.installer = installer;
    } else {
        content.manual = Manual{text.tr("setup.error.unavailable"), inputs.installCommand};
    }
    // The tab sets its headers and button titles in its own constructor from the same keys, so a
    // changed key has to be changed in both places.
    content.onboardingButton = text.tr("settings.helper.showOnboarding");
    return content;
}

} // namespace lumivale::app
