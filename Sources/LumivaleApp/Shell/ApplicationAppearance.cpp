#include "LumivaleApp/Shell/ApplicationAppearance.h"

#include "LumivaleApp/Views/SchemePalette.h"

#include <QApplication>

namespace lumivale::app {

ApplicationAppearance::ApplicationAppearance(const QDBusConnection& session, bool followsTray, QObject* parent)
    : QObject(parent), qtPalette_(QApplication::palette()) {
    watch_ = new DesktopAppearanceWatch(
        session, followsTray, [this] { follow(); }, this);
    follow();
}

void ApplicationAppearance::follow() {
    // A palette of our own changes the theme's window colour the watch reports, and brings this back:
    // the same palette then, from the palette Qt gave. Any other palette is Qt's new one (the theme
    // switched while the application runs), which the dark one is derived from and falls back to.
    if (!ownPalette_ || QApplication::palette() != *ownPalette_) qtPalette_ = QApplication::palette();
    const QPalette palette = paletteFollowing(watch_->current().colorScheme, qtPalette_);
    ownPalette_.reset();
    if (palette != qtPalette_) ownPalette_ = palette;
    if (QApplication::palette() != palette) QApplication::setPalette(palette);
    emit changed();
}

} // namespace lumivale::app
