// What the desktop says about its colours, from every source it has, followed while the application
// runs: the theme's palette (Qt tells of its changes), the settings portal's colour scheme, and, in
// the tray form, whether a StatusNotifierItem host shows the icon and, where Qt docks the icon in an
// XEmbed tray on X11, the tray's own colours and the panel's colour on the screen around the icon.
// The screen is read again only when something happens (the icon moves or shows, another tray takes
// over, the tray's colours or the theme change), never on a timer.
#pragma once

#include "LumivaleApp/Views/DesktopAppearance.h"

#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

class QSystemTrayIcon;
class QTimer;

namespace lumivale {
class AppearancePortal;
class XEmbedTrayColors;
} // namespace lumivale

namespace lumivale::app {

// The portal's color-scheme number as a scheme; an unknown number means no preference.
ColorScheme colorSchemeOf(std::uint32_t portalValue);

class DesktopAppearanceWatch final : public QObject {
public:
    // `changed` runs after each change of current(). The theme is read from the application's
    // palette, and followed through the application's palette changes; the portal is asked on
    // `session`. Only with `followsTray` does it look for what tells the tray icon's panel.
    DesktopAppearanceWatch(const QDBusConnection& session, bool followsTray, std::function<void()> changed,
                           QObject* parent = nullptr);
    ~DesktopAppearanceWatch() override;

    const DesktopAppearance& current() const { return current_; }
    // Whether the tray icon is a StatusNotifierItem (a host runs on the session bus).
    bool statusNotifierHost() const { return statusNotifierHost_; }
    // Reads the panel around `icon` from now on, once it is docked in an XEmbed tray.
    void followPanelBehind(QSystemTrayIcon* icon);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void update(const DesktopAppearance& next);
    void samplePanelSoon();
    void samplePanel();

    std::function<void()> changed_;
    DesktopAppearance current_;
    bool statusNotifierHost_ = false;
    std::unique_ptr<AppearancePortal> portal_;
    std::unique_ptr<XEmbedTrayColors> trayColors_;
    QPointer<QSystemTrayIcon> trayIcon_;
    QPointer<QWidget> trayIconWindow_; // Qt's window of the icon in the tray
    QTimer* panelSample_ = nullptr;
};

} // namespace lumivale::app
