#include "LumivaleApp/Shell/DesktopAppearanceWatch.h"

#include "LumivaleApp/Tray/PanelSample.h"
#include "LumivaleDesktop/AppearancePortal.h"
#include "LumivaleDesktop/StatusNotifierWatcher.h"
#include "LumivaleDesktop/XEmbedTrayColors.h"

#include <QApplication>
#include <QDBusConnection>
#include <QEvent>
#include <QPalette>
#include <QPixmap>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>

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

DesktopAppearanceWatch::DesktopAppearanceWatch(const QDBusConnection& session, bool followsTray,
                                               std::function<void()> changed, QObject* parent)
    : QObject(parent) {
    current_.themeWindow = QApplication::palette().color(QPalette::Window);
    // Qt tells the application object of a new palette (QEvent::ApplicationPaletteChange) before its
    // widgets; a filter there also sees the events of the tray icon's window.
    QCoreApplication::instance()->installEventFilter(this);
    if (session.isConnected()) {
        if (followsTray) {
            statusNotifierHost_ = statusNotifierHostRegistered(session);
            current_.panelUnseen = statusNotifierHost_;
        }
        portal_ = std::make_unique<AppearancePortal>(session, [this](std::optional<std::uint32_t> value) {
            auto next = current_;
            next.colorScheme = value ? std::optional(colorSchemeOf(*value)) : std::nullopt;
            update(next);
        });
    }
    // Qt docks the icon in an XEmbed tray only on X11 and only without a StatusNotifierItem host.
    if (followsTray && QGuiApplication::platformName() == QLatin1String("xcb") && !statusNotifierHost_) {
        trayColors_ = std::make_unique<XEmbedTrayColors>([this](std::optional<QColor> foreground) {
            auto next = current_;
            next.trayForeground = foreground;
            update(next);
            samplePanelSoon();
        });
        trayColors_->onTrayChanged([this] { samplePanelSoon(); });
        current_.trayForeground = trayColors_->foreground();
    }
    changed_ = std::move(changed);
}

DesktopAppearanceWatch::~DesktopAppearanceWatch() {
    if (auto* application = QCoreApplication::instance()) application->removeEventFilter(this);
}

bool DesktopAppearanceWatch::eventFilter(QObject* watched, QEvent* event) {
    if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange) {
        auto next = current_;
        next.themeWindow = QApplication::palette().color(QPalette::Window);
        update(next);
        samplePanelSoon(); // a new theme may come with a new panel
    }
    if (watched == trayIconWindow_ &&
        (event->type() == QEvent::Show || event->type() == QEvent::Move || event->type() == QEvent::Resize))
        samplePanelSoon();
    return false;
}

void DesktopAppearanceWatch::followPanelBehind(QSystemTrayIcon* icon) {
    if (!trayColors_ || trayIcon_) return;
    trayIcon_ = icon;
    panelSample_ = new QTimer(this);
    panelSample_->setSingleShot(true);
    // The tray lays out and paints its panel after it docks or moves the icon; one reading after the
    // last of a burst of events.
    panelSample_->setInterval(300);
    connect(panelSample_, &QTimer::timeout, this, [this] { samplePanel(); });
    samplePanelSoon();
}

void DesktopAppearanceWatch::samplePanelSoon() {
    if (panelSample_) panelSample_->start();
}

void DesktopAppearanceWatch::samplePanel() {
    if (!trayIcon_) return;
    // Qt makes the icon's window when a tray first docks it; it follows that window's moves.
    if (!trayIconWindow_)
        for (auto* widget : QApplication::topLevelWidgets())
            if (widget->inherits("QSystemTrayIconSys")) trayIconWindow_ = widget;
    std::optional<QColor> panel;
    const QRect icon = trayIcon_->geometry();
    auto* screen = QGuiApplication::screenAt(icon.center());
    if (screen && trayIconWindow_ && trayIconWindow_->isVisible() && !icon.isEmpty()) {
        const QRect area = panelSampleArea(icon, screen->geometry());
        const QPoint origin = area.topLeft() - screen->geometry().topLeft();
        QImage pixels = screen->grabWindow(0, origin.x(), origin.y(), area.width(), area.height()).toImage();
        if (!pixels.isNull() && pixels.size() != area.size()) pixels = pixels.scaled(area.size()); // scaled screens
        panel = panelColourOf(pixels, icon.translated(-area.topLeft()));
    }
    auto next = current_;
    next.panelBehindIcon = panel;
    update(next);
}

void DesktopAppearanceWatch::update(const DesktopAppearance& next) {
    if (next == current_) return;
    current_ = next;
    if (changed_) changed_();
}

} // namespace lumivale::app
