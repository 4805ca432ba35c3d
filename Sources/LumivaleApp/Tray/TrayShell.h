// The application's place on the desktop: a tray icon (StatusNotifierItem or the XEmbed tray, as
// Qt finds) that opens the popover next to it. Without any tray the popover opens as an ordinary
// window at launch and the application keeps running until it is told to quit. The icon is drawn
// for the panel's shade as the desktop tells it (ApplicationAppearance, which also gives the popover
// and the windows their palette in either form); on a StatusNotifierItem host it also names the
// installed symbolic icon of its status, which the host draws in its own colours. The icon's own
// menu opens the popover first and ends with Quit.
#pragma once

#include "LumivaleApp/Tray/MenuBarLabel.h"
#include "LumivaleApp/Tray/PopoverPanel.h"
#include "LumivaleApp/Tray/TrayIconStyle.h"
#include "LumivaleApp/Tray/TrayMenu.h"

#include <QObject>

#include <memory>
#include <optional>

class QMenu;
class QSystemTrayIcon;

namespace lumivale::app {

class ApplicationAppearance;

class TrayShell final : public QObject {
    Q_OBJECT

public:
    // `useTray` false forces the window form (tests, and desktops without a tray).
    // The popover's content is made by `makePopoverContent` when the popover first opens.
    // `appearance` (made for the same form) and `text` outlive the shell.
    TrayShell(PopoverPanel::ContentFactory makePopoverContent, ApplicationAppearance& appearance, bool useTray,
              const Localizer& text, QObject* parent = nullptr);
    ~TrayShell() override;

    bool hasTray() const { return tray_ != nullptr; }
    PopoverPanel& popover() { return *panel_; }

    // Redraws the icon, its tooltip and its menu only when the presentation changed.
    void present(const MenuBarLabel& presentation);
    const std::optional<MenuBarLabel>& presented() const { return presented_; }
    // The icon's menu, null without a tray.
    const QMenu* menu() const { return menu_.get(); }
    // The variant the icon (and the window's icon) is drawn in; it follows what the desktop says
    // about its colours.
    const TrayIconStyle& iconStyle() const { return style_; }

    // The tray's icon or, without a tray, the popover window.
    void showPopover();
    void togglePopover();

signals:
    void quitRequested();

private:
    // Sets the icon's menu; entries that stay in place only change their text, so that a menu the
    // user holds open is not rebuilt under the pointer. Without a tray there is no menu.
    void presentMenu(const TrayMenu& menu);
    void followAppearance();
    void draw();

    ApplicationAppearance& appearance_;
    const Localizer& text_;
    // Windows without a parent are owned here; the menu outlives the panel, as the icon (a child)
    // outlives both.
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<PopoverPanel> panel_;
    QSystemTrayIcon* tray_ = nullptr;
    TrayIconStyle style_;
    std::optional<MenuBarLabel> presented_;
    TrayMenu presentedMenu_;
};

} // namespace lumivale::app
