// The three small views through which the popover, the helper settings tab and the onboarding show
// and drive the helper's installation, all over the application's one setup model: a button that
// runs one action (asking first before an uninstall), the feedback of the model's phase, and the
// prompt to approve the helper. Each follows the model's phase as it changes.
#pragma once

#include "LumivaleApp/HelperSetup/SetupFeedbackModel.h"
#include "LumivaleController/L10n/Localizer.h"

#include <QPushButton>
#include <QWidget>

class QLabel;
class QMessageBox;
class QPlainTextEdit;
class QProgressBar;
class QToolButton;

namespace lumivale::app {

class SymbolLabel;

class HelperActionButton final : public QPushButton {
    Q_OBJECT

public:
    HelperActionButton(HelperSetupModel& setup, const Localizer& text, HelperSetupAction action, bool prominent,
                       bool small, QWidget* parent = nullptr);
    ~HelperActionButton() override;

    HelperSetupAction action() const { return action_; }
    // The uninstall confirmation while it is shown.
    QMessageBox* confirmation() const { return confirmation_; }

private:
    void pressed();
    void refresh();

    HelperSetupModel& setup_;
    Localizer text_;
    HelperSetupAction action_;
    Observation observation_;
    QMessageBox* confirmation_ = nullptr;
};

class HelperApprovalPrompt final : public QWidget {
    Q_OBJECT

public:
    HelperApprovalPrompt(HelperSetupModel& setup, const Localizer& text, bool compact, QWidget* parent = nullptr);

private:
    HelperSetupModel& setup_;
};

class HelperSetupFeedback final : public QWidget {
    Q_OBJECT

public:
    HelperSetupFeedback(HelperSetupModel& setup, const Localizer& text, bool compact, QWidget* parent = nullptr);
    ~HelperSetupFeedback() override;

    const SetupFeedbackModel& content() const { return content_; }
    bool detailsShown() const { return showDetails_; }

private:
    void refresh();
    void setDetailsShown(bool shown);
    void makeDetails();

    HelperSetupModel& setup_;
    Localizer text_;
    bool compact_;
    Observation observation_;
    SetupFeedbackModel content_;
    bool showDetails_ = false;

    QWidget* running_;
    QLabel* runningText_;
    SymbolLabel* result_;
    QLabel* message_;
    QToolButton* detailsToggle_;
    // Made when first shown: most feedback never shows them, and the details' fixed-pitch font and
    // text document cost the popover's first opening several milliseconds.
    QPlainTextEdit* details_ = nullptr;
    HelperApprovalPrompt* approval_ = nullptr;
};

} // namespace lumivale::app
