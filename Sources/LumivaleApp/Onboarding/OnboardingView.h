// The onboarding window's content: a welcome step that explains why keeping the laptop awake this
// way is safe and gets the helper installed, then a ready step that offers launch at login. Built
// anew each time the window opens, so it always starts at the welcome step.
#pragma once

#include "LumivaleApp/Onboarding/OnboardingModel.h"
#include "LumivaleApp/Views/DeferredRefresh.h"
#include "LumivaleAppKit/LaunchAtLogin/LaunchAtLogin.h"
#include "LumivaleController/ControllerState.h"
#include "LumivaleController/L10n/Localizer.h"
#include "Platform/Observation/Observation.h"

#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace lumivale::defaults {
class UserDefaults;
} // namespace lumivale::defaults

namespace lumivale::app {

class SymbolLabel;

class OnboardingView final : public QWidget {
    Q_OBJECT

public:
    struct Environment {
        const LaunchAtLogin* launchAtLogin = nullptr;     // null: the switch stays off and does nothing
        const defaults::UserDefaults* defaults = nullptr; // the helper-state preview
        std::function<void()> onDone;                     // closes the window
    };

    OnboardingView(ControllerState& controller, HelperSetupModel& setup, const Localizer& text, Environment environment,
                   QWidget* parent = nullptr);
    ~OnboardingView() override;

    OnboardingStep step() const { return step_; }
    const OnboardingWelcome& welcome() const { return welcome_; }
    void refresh();

private:
    void setStep(OnboardingStep step);
    QWidget* makeWelcome();
    QWidget* makeReady();
    void flipLaunchAtLogin(bool wanted);

    ControllerState& controller_;
    HelperSetupModel& setup_;
    Localizer text_;
    Environment environment_;
    OnboardingStep step_ = OnboardingStep::welcome;
    OnboardingWelcome welcome_;
    std::optional<OnboardingWelcome> shownBlock_;
    DeferredRefresh pendingRefresh_{this, [this] { refresh(); }};

    QStackedWidget* pages_;
    QWidget* block_ = nullptr;
    QVBoxLayout* blockLayout_ = nullptr;
    QPushButton* footer_ = nullptr;
    QCheckBox* launch_ = nullptr;
    QLabel* launchError_ = nullptr;

    // Last, so they end before the members their observers use go.
    Observation controllerObservation_;
    Observation setupObservation_;
};

} // namespace lumivale::app
