// The Auto tab: the watched-process list with its badges and editing controls, the grace period,
// then the agent section (hooks per agent, stale timeout, agent sessions).
#pragma once

#include "LumivaleApp/Settings/AgentIntegrationsSectionModel.h"
#include "LumivaleApp/Settings/AutoModeSettingsModel.h"
#include "LumivaleApp/Views/ControllerObservation.h"
#include "LumivaleController/L10n/Localizer.h"

#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTimer;
class QVBoxLayout;

namespace lumivale::app {

class SettingsPage;

class AutoModeSettings final : public QWidget {
    Q_OBJECT

public:
    // `clock` gives the time the agent sessions are judged at.
    AutoModeSettings(ControllerEdits& controller, const Localizer& text, std::function<Date()> clock,
                     QWidget* parent = nullptr);

    AutoModeSettingsModel& model() { return model_; }
    QListWidget* list() const { return list_; }
    QLineEdit* nameField() const { return name_; }
    QPushButton* addButton() const { return add_; }
    QPushButton* removeButton() const { return remove_; }
    void redraw();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void redrawList();
    // Keeps the selected row of the list readable on the selection's fill.
    void markSelectedRow();
    void redrawAgents();
    void redrawSessions();

    AutoModeSettingsModel model_;
    AgentIntegrationsSectionModel agents_;
    Localizer text_;
    std::function<Date()> clock_;
    QListWidget* list_;
    QLineEdit* name_;
    QPushButton* add_;
    QPushButton* remove_;
    QComboBox* grace_;
    QVBoxLayout* agentRows_;
    QLabel* agentError_;
    QComboBox* stale_;
    QVBoxLayout* sessionRows_;
    QTimer* relativeTimes_;
    Observation observation_;
};

} // namespace lumivale::app
