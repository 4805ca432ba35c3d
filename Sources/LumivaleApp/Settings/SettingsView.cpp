#include "LumivaleApp/Settings/SettingsView.h"

#include "LumivaleApp/Settings/AboutView.h"
#include "LumivaleApp/Settings/AutoModeSettings.h"
#include "LumivaleApp/Settings/GeneralSettings.h"
#include "LumivaleApp/Settings/SafetySettings.h"
#include "LumivaleApp/Settings/SettingsForm.h"
#include "LumivaleApp/Settings/SettingsTabs.h"
#include "LumivaleApp/Views/ButtonSymbol.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace lumivale::app {

SettingsView::SettingsView(SettingsRouter& router, SettingsViewInputs inputs, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(8, 0, 8, 4);
    bar->setSpacing(2);
    bar->addStretch(1);
    buttons_ = new QButtonGroup(this);
    buttons_->setExclusive(true);
    pages_ = new QStackedWidget(this);
    ControllerEdits& controller = inputs.controller;

    for (const auto& info : settingsTabs()) {
        QWidget* content = nullptr;
        switch (info.tab) {
        case SettingsTab::general:
            content = new GeneralSettings(
                GeneralSettingsModel({controller, inputs.updater, inputs.launchAtLogin, inputs.defaults,
                                      inputs.hotKeyAvailable, inputs.menuBarTimeChanged, inputs.text}),
                CommandLineModel(
                    inputs.link, inputs.shell, [&controller] { controller.refreshIntegrations(); }, inputs.text),
                inputs.timers, inputs.children);
            break;
        case SettingsTab::safety:
            content = new SafetySettings(controller, inputs.text);
            break;
        case SettingsTab::automatic:
            content = new AutoModeSettings(controller, inputs.text, inputs.clock);
            break;
        case SettingsTab::helper:
            content = inputs.helperTab ? inputs.helperTab() : nullptr;
            break;
        case SettingsTab::about:
            content = new AboutView(inputs.text);
            break;
        }
        if (!content) content = new QWidget;
        auto* button = new QToolButton(this);
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setAutoRaise(true);
        button->setCheckable(true);
        setButtonSymbol(button, info.symbol, QPalette::WindowText);
        button->setIconSize(QSize(22, 22));
        button->setText(l10n(inputs.text, info.labelKey));
        button->setMinimumWidth(72);
        buttons_->addButton(button, pages_->count());
        bar->addWidget(button);
        pages_->addWidget(content);
    }
    bar->addStretch(1);
    layout->addLayout(bar);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(divider);
    layout->addWidget(pages_, 1);

    const auto& all = settingsTabs();
    const auto indexOf = [&all](SettingsTab tab) {
        return int(std::find_if(all.begin(), all.end(), [tab](const SettingsTabInfo& i) { return i.tab == tab; }) -
                   all.begin());
    };
    const auto show = [this](int index) {
        pages_->setCurrentIndex(index);
        if (auto* button = buttons_->button(index)) button->setChecked(true);
    };
    show(indexOf(router.tab()));
    // A tab is chosen by its button's becoming checked: a click, an arrow key, or the toggle an
    // assistive technology performs on a checkable button (which clicks nothing).
    connect(buttons_, &QButtonGroup::idToggled, &router, [&router, &all, show](int index, bool checked) {
        if (!checked) return;
        show(index);
        if (index >= 0 && std::size_t(index) < all.size()) router.setTab(all[std::size_t(index)].tab);
    });
    connect(&router, &SettingsRouter::tabChanged, this, [show, indexOf](SettingsTab tab) { show(indexOf(tab)); });
}

int SettingsView::tabCount() const { return pages_->count(); }

QString SettingsView::tabText(int index) const {
    const auto* button = buttons_->button(index);
    return button ? button->text() : QString();
}

int SettingsView::currentIndex() const { return pages_->currentIndex(); }

void SettingsView::selectIndex(int index) {
    if (auto* button = buttons_->button(index)) button->click();
}

QWidget* SettingsView::page(SettingsTab tab) const {
    const auto& all = settingsTabs();
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i].tab == tab) return pages_->widget(int(i));
    return nullptr;
}

} // namespace lumivale::app
