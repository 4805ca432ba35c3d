// The helper tab of the settings window: the helper's state and, while it answers, its status; a
// refresh; the installation actions with their feedback, or the manual install command where no
// installer can run; and a way back to the onboarding. It holds only references to the models and
// redraws whenever the controller's helper or the setup model changes.
#pragma once

#include "LumivaleApp/HelperSetup/HelperSettingsModel.h"
#include "LumivaleApp/Views/DeferredRefresh.h"
#include "LumivaleAppKit/HelperInstallation/HelperSetupModel.h"
#include "LumivaleController/L10n/Localizer.h"
#include "Platform/Observation/Observation.h"
#include "Platform/Timers/TimerService.h"

#include <QWidget>

#include <functional>
#include <optional>

class QFormLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;

namespace lumivale::defaults {
class UserDefaults;
} // namespace lumivale::defaults

namespace lumivale {
class AppController;
} // namespace lumivale

namespace lumivale::app {

class CommandBox;
class SymbolLabel;

class HelperSettings final : public QWidget {
    Q_OBJECT

public:
    struct Environment {
        std::function<void()> showOnboarding;
        const defaults::UserDefaults* defaults = nullptr; // the helper-state preview; may be null
        timers::TimerService& timers;                     // the command box's copied feedback
        std::string installCommand;                       // HelperSettings::manualInstallCommand()
    };

    HelperSettings(AppController& controller, HelperSetupModel& setup, const Localizer& text, Environment environment,
                   QWidget* parent = nullptr);
    ~HelperSettings() override;

    const HelperSettingsModel& content() const { return content_; }
    void refresh();

    // The command for installing this build's helper by hand: the installed scripts of the build
    // tree with the helper executable, quoted for a root shell, when the script exists there.
    static std::string manualInstallCommand();

private:
    AppController& controller_;
    HelperSetupModel& setup_;
    Localizer text_;
    Environment environment_;
    HelperSettingsModel content_;

    SymbolLabel* state_;
    QFormLayout* details_;
    SymbolLabel* emergency_;
    QPushButton* refresh_;
    QLabel* notice_;
    QWidget* installer_;
    QHBoxLayout* actions_;
    std::optional<std::pair<std::optional<HelperSetupAction>, std::vector<HelperSetupAction>>> shownActions_;
    QLabel* hint_;
    QWidget* manual_;
    DeferredRefresh pendingRefresh_{this, [this] { refresh(); }};

    // Last, so they end before the members their observers use go.
    Observation controllerObservation_;
    Observation setupObservation_;
};

} // namespace lumivale::app
