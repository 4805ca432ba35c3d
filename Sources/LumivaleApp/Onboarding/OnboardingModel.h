// The onboarding's rules: the welcome step's helper block and footer for the helper's state and
// the setup model, when the view moves on to the ready step, and what the launch-at-login switch
// shows after the user flips it.
#pragma once

#include "LumivaleApp/HelperSetup/SetupFacts.h"
#include "LumivaleApp/Views/StatusStyle.h"
#include "LumivaleAppKit/HelperInstallation/HelperSetupModel.h"
#include "LumivaleController/L10n/Localizer.h"

#include <functional>
#include <optional>
#include <string>

namespace lumivale::app {

enum class OnboardingStep { welcome, ready };

using OnboardingInputs = SetupFacts;

struct OnboardingWelcome {
    enum class Block { action, badge, progress, unavailable };
    enum class Footer { later, next };

    Block block = Block::progress;
    // action: the explanation, the action's button with the feedback, the hint.
    std::string explanation;
    std::optional<HelperSetupAction> action;
    std::string hint;
    // badge.
    std::string badgeText;
    std::string badgeSymbol;
    NamedColor badgeTint = NamedColor::secondary;
    // unavailable.
    std::string unavailableText;

    Footer footer = Footer::later;
    std::string footerText;
    bool footerEnabled = true;

    friend bool operator==(const OnboardingWelcome&, const OnboardingWelcome&) = default;

    static OnboardingWelcome of(const OnboardingInputs& inputs, const Localizer& text);
};

// A change of the setup model's phase moves the welcome step on after a successful install,
// update or repair; nothing else moves it, and the ready step stays.
OnboardingStep stepAfterPhaseChange(OnboardingStep step, const HelperSetupModel::Phase& phase);

// The launch-at-login switch: the shown state is always what the system reports afterwards; a
// refused change leaves its error's text.
struct LaunchAtLoginChoice {
    bool on = false;
    std::optional<std::string> error;

    static LaunchAtLoginChoice change(bool wanted, const std::function<void(bool)>& set,
                                      const std::function<bool()>& isEnabled);
};

} // namespace lumivale::app
