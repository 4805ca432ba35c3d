// The settings window's content: the five tabs in order with their labels and symbols, the
// selection bound both ways to the router. The helper tab comes from a factory (its views belong to
// the helper setup); without one its page stays empty.
#pragma once

#include "LumivaleApp/Windows/SettingsRouter.h"
#include "LumivaleAppKit/HelperInstallation/CLILink.h"
#include "LumivaleAppKit/LaunchAtLogin/LaunchAtLogin.h"
#include "LumivaleController/AppController.h"
#include "Platform/Timers/TimerService.h"
#include "Platform/UserDefaults/UserDefaults.h"

#include <QWidget>

#include <functional>
#include <memory>

class QTabWidget;

namespace lumivale::app {

class AppUpdater;

struct SettingsViewInputs {
    AppController& controller;
    timers::TimerService& timers;
    std::function<Date()> clock;
    AppUpdater* updater = nullptr;
    std::shared_ptr<defaults::UserDefaults> defaults;
    std::function<bool()> hotKeyAvailable;
    LaunchAtLogin launchAtLogin;
    CLILink link;
    std::string shell;
    std::function<QWidget*()> helperTab;
};

class SettingsView final : public QWidget {
    Q_OBJECT

public:
    SettingsView(SettingsRouter& router, SettingsViewInputs inputs, QWidget* parent = nullptr);

    QTabWidget* tabs() const { return tabs_; }
    QWidget* page(SettingsTab tab) const;

private:
    QTabWidget* tabs_;
};

} // namespace lumivale::app
