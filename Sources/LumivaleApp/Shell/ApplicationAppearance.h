// The application's one owner of the desktop's appearance, in the tray form and the window form
// alike: it follows what the desktop says about its colours (DesktopAppearanceWatch) and gives the
// application the palette the desktop's colour scheme asks for (SchemePalette), which the popover and
// every window take from it. The tray icon takes its variant from the same word (TrayShell).
#pragma once

#include "LumivaleApp/Shell/DesktopAppearanceWatch.h"

#include <QDBusConnection>
#include <QObject>
#include <QPalette>

#include <optional>

namespace lumivale::app {

class ApplicationAppearance final : public QObject {
    Q_OBJECT

public:
    // Asks the desktop's settings portal on `session`; `followsTray` in the tray form, where the
    // watch also reads what tells the tray icon's panel.
    ApplicationAppearance(const QDBusConnection& session, bool followsTray, QObject* parent = nullptr);

    const DesktopAppearance& current() const { return watch_->current(); }
    DesktopAppearanceWatch& watch() { return *watch_; }

signals:
    // After each change of current(), with the application's palette already following it.
    void changed();

private:
    void follow();

    DesktopAppearanceWatch* watch_ = nullptr; // a child
    QPalette qtPalette_;                      // the application's palette as Qt last gave it
    std::optional<QPalette> ownPalette_;      // the one set in its place for the desktop's scheme
};

} // namespace lumivale::app
