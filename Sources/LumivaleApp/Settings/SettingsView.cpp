#include "LumivaleApp/Settings/SettingsView.h"

#include "LumivaleApp/Settings/AboutTab.h"
#include "LumivaleApp/Settings/AutoModeTab.h"
#include "LumivaleApp/Settings/GeneralTab.h"
#include "LumivaleApp/Settings/SafetyTab.h"
#include "LumivaleApp/Settings/SettingsForm.h"
#include "LumivaleApp/Settings/SettingsTabs.h"
#include "LumivaleApp/Views/SymbolIcons.h"

#include <QTabWidget>
#include <QVBoxLayout>

namespace lumivale::app {

SettingsView::SettingsView(SettingsRouter& router, SettingsViewInputs inputs, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 0);
    tabs_ = new QTabWidget(this);
    tabs_->setDocumentMode(true);
    layout->addWidget(tabs_);
    AppController& controller = inputs.controller;

    for (const auto& info : settingsTabs()) {
        QWidget* content = nullptr;
        switch (info.tab) {
        case SettingsTab::general:
            content = new GeneralTab(
                GeneralSettingsModel({controller, inputs.updater, inputs.launchAtLogin, inputs.defaults, inputs.hotKeyAvailable}),
                CommandLineModel(inputs.link, inputs.shell, [&controller] { controller.refreshIntegrations(); }),
                inputs.timers);
            break;
        case SettingsTab::safety: content = new SafetyTab(controller); break;
        case SettingsTab::automatic: content = new AutoModeTab(controller, inputs.clock); break;
        case SettingsTab::helper: content = inputs.helperTab ? inputs.helperTab() : nullptr; break;
        case SettingsTab::about: content = new AboutTab; break;
        }
        if (!content) content = new QWidget;
        tabs_->addTab(content, SymbolIcons::icon(info.symbol, palette().color(QPalette::WindowText)), l10n(info.labelKey));
    }

    const auto& all = settingsTabs();
    const auto indexOf = [&all](SettingsTab tab) {
        return int(std::find_if(all.begin(), all.end(), [tab](const SettingsTabInfo& i) { return i.tab == tab; }) -
                   all.begin());
    };
    tabs_->setCurrentIndex(indexOf(router.tab()));
    connect(tabs_, &QTabWidget::currentChanged, &router, [&router, &all](int index) {
        if (index >= 0 && std::size_t(index) < all.size()) router.setTab(all[std::size_t(index)].tab);
    });
    connect(&router, &SettingsRouter::tabChanged, tabs_, [this, indexOf](SettingsTab tab) { tabs_->setCurrentIndex(indexOf(tab)); });
}

QWidget* SettingsView::page(SettingsTab tab) const {
    const auto& all = settingsTabs();
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i].tab == tab) return tabs_->widget(int(i));
    return nullptr;
}

} // namespace lumivale::app
