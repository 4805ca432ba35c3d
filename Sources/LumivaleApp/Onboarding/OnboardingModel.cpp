/*
 * Decides what the welcome step shows, when it gives way to the ready step and how a flipped login
 * switch ends up. The functions keep no state: the view passes in facts, the phase or callbacks
 * and applies the result. Block and footer are decided separately, so a badge can stand above
 * either footer.
 */
#include "LumivaleApp/Onboarding/OnboardingModel.h"

#include <exception>

namespace lumivale::app {

OnboardingWelcome OnboardingWelcome::of(const OnboardingInputs& inputs, const Localizer& text) {
    using State = HelperInstallState;
    OnboardingWelcome welcome;
    const auto& state = inputs.displayed;
    // An offered action comes before a badge. With UpdateRequired, an offer and an installer give
    // the button and its explanation; without either of the two, the same state falls through to
    // the badge.
    if (inputs.offered && inputs.installerAvailable) {
        welcome.block = Block::action;
        welcome.action = inputs.offered;
        welcome.explanation = inputs.legacyHelperInstalled        ? text.tr("setup.legacy.text")
                              : state.is<State::UpdateRequired>() ? text.tr("setup.updateRequired")
                                                                  : text.tr("onboarding.install.text");
        welcome.hint = text.tr(inputs.usesSystemApproval ? "setup.auth.hint.system" : "setup.devNote");
    } else if (state.is<State::Current>() || state.is<State::UpdateAvailable>() || state.is<State::Malfunctioning>() ||
               state.is<State::UpdateRequired>()) {
        welcome.block = Block::badge;
        if (const auto* failed = std::get_if<State::Malfunctioning>(&state.value))
            welcome.badgeText = text.format("helper.state.failed", text.helperError(caseName(failed->code)));
        else if (const auto* update = std::get_if<State::UpdateAvailable>(&state.value))
            welcome.badgeText = text.format("helper.state.updateAvailable", update->installed);
        else
            welcome.badgeText =
                text.tr(inputs.helper.isReachable() ? "helper.state.reachable" : "helper.state.missing");
        // The symbol follows whether the helper answers, not the displayed state.
        welcome.badgeSymbol = inputs.helper.isReachable() ? "checkmark.circle.fill" : "exclamationmark.triangle.fill";
        welcome.badgeTint = inputs.helper.isReachable() ? NamedColor::green : NamedColor::orange;
    } else if (inputs.installerAvailable) {
        // No action to press and no state worth a badge, but an installer that can still offer
        // one: Checking without an offer ends here.
        welcome.block = Block::progress;
    } else {
        welcome.block = Block::unavailable;
        welcome.unavailableText = text.tr("setup.error.unavailable");
    }

    // Reachability counts here as well as the displayed state: Current with a helper that does not
    // answer still gives later, as does a displayed NotInstalled with one that does.
    if (!inputs.helper.isReachable() || state.is<State::NotInstalled>()) {
        welcome.footer = Footer::later;
        welcome.footerText = text.tr("onboarding.later");
        // The later button ends the onboarding, so it is blocked while an action runs; next keeps
        // the default and stays enabled.
        welcome.footerEnabled = !inputs.actionRunning;
    } else {
        welcome.footer = Footer::next;
        welcome.footerText = text.tr("onboarding.next");
    }
    return welcome;
}

OnboardingStep stepAfterPhaseChange(OnboardingStep step, const HelperSetupModel::Phase& phase) {
    if (step != OnboardingStep::welcome) return step;
    const auto* succeeded = std::get_if<HelperSetupModel::Phase::Succeeded>(&phase.value);
    if (!succeeded) return step;
    // Without a default case, compilers can warn when a new action is missing here; the return
    // below the switch covers values outside the enum.
    switch (succeeded->action) {
    case HelperSetupAction::install:
    case HelperSetupAction::update:
    case HelperSetupAction::repair:
        return OnboardingStep::ready;
    case HelperSetupAction::uninstall:
    case HelperSetupAction::replaceLegacy:
        return step;
    }
    return step;
}

LaunchAtLoginChoice LaunchAtLoginChoice::change(bool wanted, const std::function<void(bool)>& set,
                                                const std::function<bool()>& isEnabled) {
    LaunchAtLoginChoice choice;
    try {
        set(wanted);
    } catch (const std::exception& error) {
        choice.error = error.what();
    }
    // Asked whether or not set threw. If true is wanted, set throws and the system still reports
    // false, the result is off with the error's text.
    choice.on = isEnabled();
    return choice;
}

} // namespace lumivale::app
