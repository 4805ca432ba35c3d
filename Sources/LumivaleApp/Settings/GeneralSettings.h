// The General tab: launch at login, the tray time, notifications, update checks, the hot key, the
// link reference and the command-line section.
#pragma once

#include "LumivaleApp/Settings/CommandLineModel.h"
#include "LumivaleApp/Settings/GeneralSettingsModel.h"
#include "LumivaleApp/Views/ControllerObservation.h"
#include "Platform/Timers/TimerService.h"

#include <QWidget>

#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;

namespace lumivale::app {

class CommandBox;

// The command-line section: link state and button, the search-path hint, the error line. Reads the
// link and the login shell's search path each time it comes on screen.
class CommandLineSection final : public QWidget {
    Q_OBJECT

public:
    // The login shell runs through `children` (none: the search path stays unknown).
    CommandLineSection(CommandLineModel model, timers::MainExecutor& main, ChildRunner* children,
                       QWidget* parent = nullptr);
    ~CommandLineSection() override;

    CommandLineModel& model() { return model_; }
    // Redraws from the model.
    void redraw();

protected:
    void showEvent(QShowEvent* event) override;

private:
    CommandLineModel model_;
    timers::MainExecutor& main_;
    ChildRunner* children_;
    QLabel* state_;
    QPushButton* button_;
    QWidget* hint_;
    QLabel* error_;
    CommandBox* box_ = nullptr;
    // Bumped on every appearance, so that an older reading of the search path is dropped.
    std::shared_ptr<int> generation_ = std::make_shared<int>(0);
};

class GeneralSettings final : public QWidget {
    Q_OBJECT

public:
    GeneralSettings(GeneralSettingsModel model, CommandLineModel commandLine, timers::MainExecutor& main,
                    ChildRunner* children = nullptr, QWidget* parent = nullptr);

    GeneralSettingsModel& model() { return model_; }
    CommandLineSection& commandLine() { return *commandLine_; }
    void redraw();

private:
    GeneralSettingsModel model_;
    QCheckBox* launchAtLogin_;
    QWidget* approval_;
    QLabel* launchError_;
    QCheckBox* menuBarTime_;
    QCheckBox* notifications_;
    QWidget* updateRow_;
    QCheckBox* autoUpdate_ = nullptr;
    CommandLineSection* commandLine_;
    Observation observation_;
};

} // namespace lumivale::app
