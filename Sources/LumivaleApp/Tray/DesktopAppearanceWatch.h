// What the desktop says about its colours, from every source it has, followed while the application
// runs: the theme's palette (Qt tells of its changes), the settings portal's colour scheme, and the
// XEmbed tray's own colours where Qt docks the icon in an XEmbed tray on X11.
#pragma once

#include "LumivaleApp/Tray/TrayIconStyle.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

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
    // palette, and a change of it noticed on `witness`, a widget that keeps the application palette.
    DesktopAppearanceWatch(QWidget* witness, std::function<void()> changed, QObject* parent = nullptr);
    ~DesktopAppearanceWatch() override;

    const DesktopAppearance& current() const { return current_; }
    // Whether the tray icon is a StatusNotifierItem (a host runs on the session bus).
    bool statusNotifierHost() const { return statusNotifierHost_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void update(const DesktopAppearance& next);

    QPointer<QWidget> witness_;
    std::function<void()> changed_;
    DesktopAppearance current_;
    bool statusNotifierHost_ = false;
    std::unique_ptr<AppearancePortal> portal_;
    std::unique_ptr<XEmbedTrayColors> trayColors_;
};

} // namespace lumivale::app
