/*
 * Builds the tab's widgets once in the constructor and afterwards only refills them. A change in
 * the controller's helper or in the setup model schedules refresh(), which computes a new
 * HelperSettingsModel and copies it into the labels, rows and buttons. The installer and manual
 * blocks both exist from the start, and refresh() shows the one the model has filled in. The
 * action buttons and the feedback view talk to the setup model directly, and its changes come back
 * here through the observer.
 */
#include "LumivaleApp/HelperSetup/HelperSettings.h"
#include "LumivaleApp/Views/TextStyle.h"

#include "LumivaleApp/HelperSetup/HelperSetupViews.h"
#include "LumivaleApp/HelperSetup/SetupFacts.h"
#include "LumivaleApp/Settings/SettingsForm.h"
#include "LumivaleApp/Views/CommandBox.h"
#include "LumivaleApp/Views/HelperInstall.h"
#include "LumivaleApp/Views/NamedColors.h"
#include "LumivaleApp/Views/SymbolLabel.h"
#include "LumivaleApp/Views/TabOrder.h"
#include "LumivaleAppKit/HelperInstallation/ScriptPrivilegedInstaller.h"
#include "LumivaleController/AppController.h"
#include "LumivaleController/Async/Detach.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <filesystem>

namespace lumivale::app {

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

} // namespace

// Meant to be called before construction, with the result passed in as
// Environment::installCommand; the tab doesn't work the command out again later.
std::string HelperSettings::manualInstallCommand() {
    const auto paths = ScriptPrivilegedInstaller::buildTreePaths();
    std::error_code error;
    // The error_code overload reports a failed lookup as false instead of throwing, so an
    // unreadable path gives the same command as a missing script: the one made without file paths.
    if (!std::filesystem::exists(paths.installScript, error)) return HelperInstall::installCommand(std::nullopt);
    return HelperInstall::installCommand(HelperInstall::InstallFiles{paths.installScript, paths.helperExecutable});
}

// The environment is moved into its member, so the body must read environment_; the parameter of
// nearly the same name has been moved from by then.
HelperSettings::HelperSettings(AppController& controller, HelperSetupModel& setup, const Localizer& text,
                               Environment environment, QWidget* parent)
    : QWidget(parent), controller_(controller), setup_(setup), text_(text), environment_(std::move(environment)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The same scrolling grouped form as the other tabs, with their margins.
    auto* page = new SettingsPage(this);
    column->addWidget(page);

    auto* status = page->addSection(q(text.tr("settings.helper.status")));
    auto* statusColumn = status->rows();
    auto* stateForm = new QFormLayout;
    state_ = new SymbolLabel(status);
    stateForm->addRow(q(text.tr("settings.helper.state")), state_);
    statusColumn->addLayout(stateForm);
    details_ = new QFormLayout;
    statusColumn->addLayout(details_);
    emergency_ = new SymbolLabel(status);
    statusColumn->addWidget(emergency_);
    refresh_ = new QPushButton(q(text.tr("settings.helper.refresh")), status);
    connect(refresh_, &QPushButton::clicked, this,
            [this] { async::detach(controller_.refreshHelper(), async::tasksLogger()); });
    statusColumn->addWidget(refresh_, 0, Qt::AlignLeft);

    auto* install = page->addSection(q(text.tr("settings.helper.install")));
    auto* installColumn = install->rows();
    // Notice, buttons, feedback and hint share this container, so that one setVisible() in
    // refresh() switches the whole block.
    installer_ = new QWidget(install);
    auto* installerColumn = new QVBoxLayout(installer_);
    installerColumn->setContentsMargins(0, 0, 0, 0);
    notice_ = wrappingLabel({}, installer_);
    installerColumn->addWidget(notice_);
    actions_ = new QHBoxLayout;
    actions_->setSpacing(10);
    installerColumn->addLayout(actions_);
    installerColumn->addWidget(new HelperSetupFeedback(setup_, text_, false, installer_));
    hint_ = wrappingLabel({}, installer_);
    scaleFont(hint_, 0.85);
    mute(hint_);
    installerColumn->addWidget(hint_);
    installColumn->addWidget(installer_);

    manual_ = new QWidget(install);
    auto* manualColumn = new QVBoxLayout(manual_);
    manualColumn->setContentsMargins(0, 0, 0, 0);
    auto* unavailable = wrappingLabel({}, manual_);
    unavailable->setText(q(text.tr("setup.error.unavailable")));
    manualColumn->addWidget(unavailable);
    // The command is handed over once here. refresh() never updates the box, so a command that
    // changed later would not show.
    manualColumn->addWidget(
        new CommandBox(q(environment_.installCommand),
                       {q(text.tr("common.copy")), q(text.tr("common.copied")), q(text.tr("common.copyCommand"))},
                       environment_.timers, manual_));
    installColumn->addWidget(manual_);

    auto* onboarding = new QPushButton(q(text.tr("settings.helper.showOnboarding")), install);
    connect(onboarding, &QPushButton::clicked, this, [this] {
        // An empty std::function throws when called, so without a callback the button does
        // nothing.
        if (environment_.showOnboarding) environment_.showOnboarding();
    });
    installColumn->addWidget(onboarding, 0, Qt::AlignLeft);

    // Other controller fields don't affect this tab and cause no redraw. The observers are set up
    // after the widgets exist, because refresh() uses the widget pointers without checking them.
    controllerObservation_ = controller_.observe([this](ControllerState::Field field) {
        if (field == ControllerState::Field::helper) pendingRefresh_.schedule();
    });
    setupObservation_ = setup_.observe([this] { pendingRefresh_.schedule(); });
    // The first fill is done directly, so the tab has its content before either model reports a
    // change.
    refresh();
}

HelperSettings::~HelperSettings() = default;

void HelperSettings::refresh() {
    // The facts are read anew each time; nothing from the previous content_ is carried over.
    content_ = HelperSettingsModel::of(
        {readSetupFacts(controller_, setup_, environment_.defaults), environment_.installCommand}, text_);

    state_->set(content_.stateSymbol, q(content_.state.value), content_.stateTint, content_.stateTint);
    while (details_->rowCount() > 0) details_->removeRow(0);
    // A copy, so that adding the last action for display leaves content_.details as the model made
    // it. Without a helper status both are empty and the form keeps no rows.
    auto rows = content_.details;
    if (content_.lastAction) rows.push_back(*content_.lastAction);
    for (const auto& row : rows) {
        auto* value = wrappingLabel({}, this);
        value->setText(q(row.value));
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        details_->addRow(q(row.title), value);
    }
    emergency_->setVisible(content_.emergencyActive.has_value());
    if (content_.emergencyActive) {
        emergency_->set("exclamationmark.triangle.fill", q(*content_.emergencyActive), NamedColor::red,
                        NamedColor::red);
    }
    refresh_->setEnabled(content_.refreshEnabled);

    installer_->setVisible(content_.installer.has_value());
    manual_->setVisible(content_.manual.has_value());
    // With no installer the hidden block keeps its old texts and buttons, and they are brought up
    // to date when an installer is present again.
    if (const auto& installer = content_.installer) {
        notice_->setVisible(installer->notice.has_value());
        notice_->setText(q(installer->notice.value_or("")));
        hint_->setText(q(installer->hint));
        const auto wanted = std::make_pair(installer->primary, installer->others);
        // The buttons are rebuilt only when the actions differ. Otherwise every refresh would
        // destroy them, and with them the keyboard focus and an open uninstall confirmation, which
        // is a child of its button. shownActions_ starts empty, so the first pass with an
        // installer always builds the row.
        if (shownActions_ != wanted) {
            shownActions_ = wanted;
            // Deleting a layout item doesn't delete its widget, so both are deleted. For the
            // stretch at the end widget() is null, which delete accepts.
            while (auto* item = actions_->takeAt(0)) {
                delete item->widget();
                delete item;
            }
            if (installer->primary)
                actions_->addWidget(new HelperActionButton(setup_, text_, *installer->primary, true, false));
            for (const auto action : installer->others)
                actions_->addWidget(new HelperActionButton(setup_, text_, action, false, false));
            actions_->addStretch(1);
            // New buttons join the end of the tab chain, so the order is set again after each
            // rebuild.
            orderTabsByLayout(this);
        }
    }
}

} // namespace lumivale::app
