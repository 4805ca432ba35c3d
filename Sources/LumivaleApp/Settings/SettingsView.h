// The settings window's content: the five tabs in order with their labels and symbols (a toolbar of
// buttons with the text under the symbol, so that the longer labels of other languages fit), the
// selection bound both ways to the router. The helper tab comes from a factory (its views belong to
// the helper setup); without one its page stays empty.
#pragma once

#include "LumivaleApp/Windows/SettingsRouter.h"
#include "LumivaleAppKit/HelperInstallation/CLILink.h"
#include "LumivaleAppKit/LaunchAtLogin/LaunchAtLogin.h"
#include "LumivaleController/ControllerState.h"
#include "LumivaleController/L10n/Localizer.h"
#include "LumivaleCore/Date.h"
#include "Platform/Timers/TimerService.h"

#include <QWidget>

#include <functional>
#include <memory>

class QButtonGroup;
class QStackedWidget;

namespace lumivale::defaults {
class UserDefaults;
} // namespace lumivale::defaults

namespace lumivale::app {

class AppUpdater;

struct SettingsViewInputs {
    ControllerEdits& controller;
    Localizer text;
    // The main thread's timers and executor.
    timers::MainExecutor& timers;
    std::function<Date()> clock;
    AppUpdater* updater = nullptr;
    std::shared_ptr<defaults::UserDefaults> defaults;
    std::function<bool()> hotKeyAvailable;
    std::function<void()> menuBarTimeChanged;
    LaunchAtLogin launchAtLogin;
    CLILink link;
    std::string shell;
    // Asks the shell for its search path; none: the path stays unknown.
    ChildRunner* children = nullptr;
    std::function<QWidget*()> helperTab;
};

class SettingsView final : public QWidget {
    Q_OBJECT

public:
    SettingsView(SettingsRouter& router, SettingsViewInputs inputs, QWidget* parent = nullptr);

    int tabCount() const;
    QString tabText(int index) const;
    int currentIndex() const;
    // What a click on the tab's button does.
    void selectIndex(int index);
    QWidget* page(SettingsTab tab) const;

private:
    QButtonGroup* buttons_;
    QStackedWidget* pages_;
};

} // namespace lumivale::app
