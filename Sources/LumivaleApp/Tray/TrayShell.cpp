#include "LumivaleApp/Tray/TrayShell.h"

#include "LumivaleApp/Tray/SchemePalette.h"
#include "LumivaleApp/Tray/TrayIconRenderer.h"
#include "LumivaleApp/Views/SymbolIcons.h"
#include "LumivaleXPC/LumivaleBuildConfig.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QPalette>
#include <QSystemTrayIcon>
#include <QTimer>

#include <algorithm>

namespace lumivale::app {

TrayShell::TrayShell(PopoverPanel::ContentFactory makePopoverContent, bool useTray, const Localizer& text,
                     QObject* parent)
    : QObject(parent), text_(text),
      panel_(std::make_unique<PopoverPanel>(useTray ? PopoverPanel::trayStyle(QGuiApplication::platformName())
                                                    : PopoverPanel::Style::window,
                                            std::move(makePopoverContent))),
      qtPalette_(QApplication::palette()) {
    if (useTray) {
        tray_ = new QSystemTrayIcon(this);
        menu_ = std::make_unique<QMenu>();
        tray_->setContextMenu(menu_.get());
        connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) togglePopover();
        });
        appearance_ = new DesktopAppearanceWatch(
            panel_.get(), [this] { setAppearance(appearance_->current()); }, this);
        setAppearance(appearance_->current());
    } else {
        style_ = TrayIconStyle::of({std::nullopt, std::nullopt, QApplication::palette().color(QPalette::Window)});
    }
}

TrayShell::~TrayShell() = default;

void TrayShell::present(const MenuBarLabel& presentation) {
    if (presented_ == presentation) return;
    presented_ = presentation;
    presentMenu(TrayMenu::make(presentation, text_));
    draw();
}

void TrayShell::presentMenu(const TrayMenu& menu) {
    if (!menu_ || presentedMenu_ == menu) return;
    const auto sameActions = std::ranges::equal(menu.entries, presentedMenu_.entries, {}, &TrayMenu::Entry::action,
                                                &TrayMenu::Entry::action);
    presentedMenu_ = menu;
    if (sameActions) {
        const auto actions = menu_->actions();
        for (qsizetype i = 0; i < actions.size(); ++i)
            actions[i]->setText(QString::fromStdString(menu.entries[std::size_t(i)].text));
        return;
    }
    menu_->clear();
    for (const auto& entry : menu.entries) {
        auto* action = menu_->addAction(QString::fromStdString(entry.text));
        switch (entry.action) {
        case TrayMenu::Action::showPopover:
            connect(action, &QAction::triggered, this,
                    [this] { panel_->entryChosenNear(tray_ ? tray_->geometry() : QRect()); });
            break;
        case TrayMenu::Action::quit:
            connect(action, &QAction::triggered, this, &TrayShell::quitRequested);
            break;
        }
    }
}

void TrayShell::setAppearance(const DesktopAppearance& appearance) {
    // A palette of our own changes the theme's window colour the watch reports, and brings this back:
    // the same palette then, from the palette Qt gave. Any other palette is Qt's new one (the theme
    // switched while the application runs), which the dark one is derived from and falls back to.
    if (!ownPalette_ || QApplication::palette() != *ownPalette_) qtPalette_ = QApplication::palette();
    const QPalette palette = paletteFollowing(appearance.colorScheme, qtPalette_);
    ownPalette_.reset();
    if (palette != qtPalette_) ownPalette_ = palette;
    if (QApplication::palette() != palette) QApplication::setPalette(palette);
    const auto style = TrayIconStyle::of(appearance);
    if (style == style_) return;
    style_ = style;
    if (presented_) draw();
}

void TrayShell::draw() {
    const auto& presentation = *presented_;
    panel_->setWindowIcon(trayIcon(presentation, style_));
    if (!tray_) return;
    // Only an installed symbolic icon is named: a host that cannot find the name may show nothing.
    QString symbolic;
    if (appearance_ && appearance_->statusNotifierHost()) {
        symbolic = symbolicIconName(QString::fromStdString(LumivaleBuildConfig::bundleID()), presentation.symbol);
        if (!QIcon::hasThemeIcon(symbolic)) symbolic.clear();
    }
    tray_->setIcon(trayIcon(presentation, style_, symbolic));
    tray_->setToolTip(QString::fromStdString(presentation.tooltip()));
    if (!tray_->isVisible()) {
        tray_->show();
        appearance_->followPanelBehind(tray_);
        // Once the start is done, before anyone opens the popover: its first opening then finds the
        // theme's index read (a host of StatusNotifierItems has made the tray read it already).
        QTimer::singleShot(0, tray_, [] { SymbolIcons::preloadTheme(); });
    }
}

void TrayShell::showPopover() { panel_->showNear(tray_ ? tray_->geometry() : QRect()); }

void TrayShell::togglePopover() { panel_->toggleNear(tray_ ? tray_->geometry() : QRect()); }

} // namespace lumivale::app
