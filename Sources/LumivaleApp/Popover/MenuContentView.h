// The tray popover: status header, helper and hook offers, the Keep Awake switch with the duration
// presets, auto mode with the live agent activity, the safety pills, warnings and the footer. It
// reads the controller and the setup model when they change and, while shown, once a second so the
// remaining time counts down; hidden, it only notes that something changed and runs no timer.
#pragma once

#include "LumivaleApp/Popover/MenuActionsModel.h"
#include "LumivaleApp/Popover/MenuModel.h"
#include "LumivaleApp/Views/DeferredRefresh.h"
#include "LumivaleController/L10n/Localizer.h"
#include "Platform/Observation/Observation.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace lumivale::app {

class HelperActionButton;
class HelperSetupFeedback;
class MetricPill;
class SegmentedKeys;
class StatusBadge;
class SwitchRow;
class SymbolLabel;

class MenuContentView final : public QWidget {
    Q_OBJECT

public:
    struct Environment {
        std::shared_ptr<defaults::UserDefaults> defaults; // "quickTimer" and the helper-state preview
        MenuNavigation navigation;
        bool hasUpdater = false;
        std::function<Date()> clock;        // absent: the wall clock
        std::function<bool()> reduceMotion; // the desktop's setting (systemReducesMotion); absent: off
    };

    MenuContentView(AppController& controller, HelperSetupModel& setup, const Localizer& text, Environment environment,
                    QWidget* parent = nullptr);
    ~MenuContentView() override;

    // Reads everything now and lays it out (also while hidden).
    void refresh();
    const MenuModel& content() const { return content_; }
    bool isTicking() const { return tick_.isActive(); }

    // Its fixed width and the height its sections need at that width: the popover is never
    // squeezed below it (and never stretched, where its host allows).
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void changed();
    void apply(const MenuModel& content);
    void applyHeader(const MenuModel::Header& header);
    void applyHelperNotice(const std::optional<MenuModel::HelperNotice>& notice);
    void applyPicker(const MenuModel::Picker& picker);
    void applyActivity(const MenuModel::Activity& activity);
    void applySafety(const MenuModel::Safety& safety);
    void applyAlerts(const std::vector<MenuModel::Alert>& alerts);
    void applyFooter(const std::vector<MenuModel::FooterButton>& footer);
    Date now() const;
    bool readsReduceMotion() const;

    AppController& controller_;
    HelperSetupModel& setup_;
    Localizer text_;
    Environment environment_;
    MenuActionsModel actions_;
    MenuModel content_;
    QTimer tick_;
    bool dirty_ = true;
    DeferredRefresh pendingRefresh_{this, [this] {
                                        if (isVisible() && dirty_) refresh();
                                    }};
    bool reduceMotion_ = false;
    Date refreshedAt_; // when the shown content was read

    // Header.
    QWidget* header_;
    StatusBadge* badge_;
    QLabel* title_;
    QLabel* subtitle_;
    QWidget* helperBlock_;
    QVBoxLayout* helperBlockLayout_;
    QPointer<QWidget> helperBlockButton_;
    std::optional<MenuModel::HelperBlock> shownBlock_;
    // Offers.
    QWidget* helperNotice_;
    SymbolLabel* helperNoticeText_;
    QPointer<HelperActionButton> helperNoticeButton_;
    QWidget* hookNotice_;
    SymbolLabel* hookNoticeText_;
    QToolButton* hookRepair_;
    // Main controls.
    SwitchRow* keepAwake_;
    QWidget* picker_;
    std::vector<QToolButton*> segments_;
    SegmentedKeys* segmentKeys_;
    QLabel* unlimitedCaption_;
    // Auto mode.
    SwitchRow* autoMode_;
    SymbolLabel* activityNone_;
    std::vector<QWidget*> agentRows_;
    QLabel* activityMore_;
    SymbolLabel* activityProcesses_;
    // Safety, warnings, footer.
    QLabel* safetyHeading_;
    std::vector<MetricPill*> pills_;
    QLabel* safetyCaption_;
    QWidget* alerts_;
    std::vector<SymbolLabel*> alertLabels_;
    QWidget* footer_;
    std::vector<QToolButton*> footerButtons_;

    // Last, so they end before the members their observers use go.
    Observation controllerObservation_;
    Observation setupObservation_;
};

} // namespace lumivale::app
