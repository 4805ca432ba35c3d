#include "LumivaleApp/Tray/DesktopAppearanceWatch.h"

#include "LumivaleDesktop/AppearancePortal.h"
#include "LumivaleDesktop/StatusNotifierWatcher.h"
#include "LumivaleDesktop/XEmbedTrayColors.h"

#include <QApplication>
#include <QDBusConnection>
#include <QEvent>
#include <QPalette>

namespace lumivale::app {

ColorScheme colorSchemeOf(std::uint32_t portalValue) {
    switch (portalValue) {
    case 1:
        return ColorScheme::preferDark;
    case 2:
        return ColorScheme::preferLight;
    default:
        return ColorScheme::noPreference;
    }
}

DesktopAppearanceWatch::DesktopAppearanceWatch(QWidget* witness, std::function<void()> changed, QObject* parent)
    : QObject(parent), witness_(witness) {
    current_.themeWindow = QApplication::palette().color(QPalette::Window);
    witness->installEventFilter(this);
    const auto session = QDBusConnection::sessionBus();
    if (session.isConnected()) {
        statusNotifierHost_ = statusNotifierHostRegistered(session);
        portal_ = std::make_unique<AppearancePortal>(session, [this](std::optional<std::uint32_t> value) {
            auto next = current_;
            next.colorScheme = value ? std::optional(colorSchemeOf(*value)) : std::nullopt;
            update(next);
        });
    }
    // Qt docks the icon in an XEmbed tray only on X11 and only without a StatusNotifierItem host.
    if (QGuiApplication::platformName() == QLatin1String("xcb") && !statusNotifierHost_) {
        trayColors_ = std::make_unique<XEmbedTrayColors>([this](std::optional<QColor> foreground) {
            auto next = current_;
            next.trayForeground = foreground;
            update(next);
        });
        current_.trayForeground = trayColors_->foreground();
    }
    changed_ = std::move(changed);
}

DesktopAppearanceWatch::~DesktopAppearanceWatch() {
    if (witness_) witness_->removeEventFilter(this);
}

bool DesktopAppearanceWatch::eventFilter(QObject* watched, QEvent* event) {
    if (watched == witness_ && event->type() == QEvent::PaletteChange) {
        auto next = current_;
        next.themeWindow = QApplication::palette().color(QPalette::Window);
        update(next);
    }
    return false;
}

void DesktopAppearanceWatch::update(const DesktopAppearance& next) {
    if (next == current_) return;
    current_ = next;
    if (changed_) changed_();
}

} // namespace lumivale::app
