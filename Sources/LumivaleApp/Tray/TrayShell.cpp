#include "LumivaleApp/Tray/TrayShell.h"

#include "LumivaleApp/Tray/TrayIconRenderer.h"

#include <QApplication>
#include <QMenu>
#include <QPalette>
#include <QSystemTrayIcon>

namespace lumivale::app {

TrayShell::TrayShell(PopoverPanel::ContentFactory makePopoverContent, bool useTray, QString quitText, QObject* parent)
    : QObject(parent), panel_(new PopoverPanel(useTray ? PopoverPanel::Style::popup : PopoverPanel::Style::window,
                                               std::move(makePopoverContent))) {
    if (useTray) {
        tray_ = new QSystemTrayIcon(this);
        menu_ = new QMenu();
        menu_->addAction(quitText, this, &TrayShell::quitRequested);
        tray_->setContextMenu(menu_);
        connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) togglePopover();
        });
    }
}

TrayShell::~TrayShell() {
    delete panel_;
    delete menu_;
}

void TrayShell::present(const TrayPresentation& presentation) {
    if (presented_ == presentation) return;
    presented_ = presentation;
    panel_->setWindowIcon(trayIcon(presentation, QApplication::palette().color(QPalette::WindowText)));
    if (!tray_) return;
    tray_->setIcon(trayIcon(presentation, QApplication::palette().color(QPalette::WindowText)));
    tray_->setToolTip(QString::fromStdString(presentation.tooltip));
    if (!tray_->isVisible()) tray_->show();
}

void TrayShell::showPopover() { panel_->showNear(tray_ ? tray_->geometry() : QRect()); }

void TrayShell::togglePopover() { panel_->toggleNear(tray_ ? tray_->geometry() : QRect()); }

} // namespace lumivale::app
