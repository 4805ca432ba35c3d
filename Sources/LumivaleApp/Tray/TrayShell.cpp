/*
 * Keeps the tray icon, its menu and the popover window in step with the status label and the
 * desktop's colours. A change of either ends in `draw`, while an equal value stops early; colours
 * that change before the first label are only remembered. The tray item stays hidden until the
 * first draw has given it an icon. Without a tray, the same calls update the window's icon and
 * place the popover from an empty rectangle.
 */
#include "LumivaleApp/Tray/TrayShell.h"

#include "LumivaleApp/Shell/ApplicationAppearance.h"
#include "LumivaleApp/Tray/TrayIconRenderer.h"
#include "LumivaleApp/Views/SymbolIcons.h"
#include "LumivaleXPC/LumivaleBuildConfig.h"

#include <QGuiApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

#include <algorithm>

namespace lumivale::app {

TrayShell::TrayShell(PopoverPanel::ContentFactory makePopoverContent, ApplicationAppearance& appearance, bool useTray,
                     const Localizer& text, QObject* parent)
    : QObject(parent), appearance_(appearance), text_(text),
      panel_(std::make_unique<PopoverPanel>(useTray ? PopoverPanel::trayStyle(QGuiApplication::platformName())
                                                    : PopoverPanel::Style::window,
                                            std::move(makePopoverContent))),
      style_(TrayIconStyle::of(appearance.current())) {
    if (useTray) {
        tray_ = new QSystemTrayIcon(this);
        menu_ = std::make_unique<QMenu>();
        // The tray icon does not take ownership of its context menu, so `menu_` has to keep it.
        tray_->setContextMenu(menu_.get());
        connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            // Other reasons, such as the context click that opens the menu, must not toggle the
            // popover as well.
            if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) togglePopover();
        });
    }
    connect(&appearance_, &ApplicationAppearance::changed, this, [this] { followAppearance(); });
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
    // Only the order of actions is compared, so a new status text alone takes the path that
    // renames entries in place.
    const auto sameActions = std::ranges::equal(menu.entries, presentedMenu_.entries, {}, &TrayMenu::Entry::action,
                                                &TrayMenu::Entry::action);
    presentedMenu_ = menu;
    if (sameActions) {
        const auto actions = menu_->actions();
        // Indexes match because the rebuild below adds exactly one action per entry; a separator
        // added there would shift them.
        for (qsizetype i = 0; i < actions.size(); ++i)
            actions[i]->setText(QString::fromStdString(menu.entries[std::size_t(i)].text));
        return;
    }
    // Clearing deletes the menu's own actions and their connections with them, so no old handler
    // fires twice.
    menu_->clear();
    for (const auto& entry : menu.entries) {
        auto* action = menu_->addAction(QString::fromStdString(entry.text));
        switch (entry.action) {
        case TrayMenu::Action::showPopover:
            // The geometry is read when the entry is chosen, since the icon may have moved since
            // the menu was built.
            connect(action, &QAction::triggered, this,
                    [this] { panel_->entryChosenNear(tray_ ? tray_->geometry() : QRect()); });
            break;
        case TrayMenu::Action::quit:
            connect(action, &QAction::triggered, this, &TrayShell::quitRequested);
            break;
        }
    }
}

void TrayShell::followAppearance() {
    const auto style = TrayIconStyle::of(appearance_.current());
    if (style == style_) return;
    style_ = style;
    if (presented_) draw();
}

void TrayShell::draw() {
    // Both callers make sure that a label is present before this dereference.
    const auto& presentation = *presented_;
    panel_->setWindowIcon(trayIcon(presentation, style_));
    if (!tray_) return;
    // Only an installed symbolic icon is named: a host that cannot find the name may show nothing.
    QString symbolic;
    if (appearance_.watch().statusNotifierHost()) {
        symbolic = symbolicIconName(QString::fromStdString(LumivaleBuildConfig::bundleID()), presentation.symbol);
        if (!QIcon::hasThemeIcon(symbolic)) symbolic.clear();
    }
    tray_->setIcon(trayIcon(presentation, style_, symbolic));
    tray_->setToolTip(QString::fromStdString(presentation.tooltip()));
    // True on the first draw only, after the icon and tooltip are set; once shown, later draws
    // skip this block.
    if (!tray_->isVisible()) {
        tray_->show();
        appearance_.watch().followPanelBehind(tray_);
        // Once the start is done, before anyone opens the popover: its first opening then finds the
        // theme's index read (a host of StatusNotifierItems has made the tray read it already).
        QTimer::singleShot(0, tray_, [] { SymbolIcons::preloadTheme(); });
    }
}

void TrayShell::showPopover() { panel_->showNear(tray_ ? tray_->geometry() : QRect()); }

void TrayShell::togglePopover() { panel_->toggleNear(tray_ ? tray_->geometry() : QRect()); }

} // namespace lumivale::app
