#include "LumivaleApp/Tray/PopoverPanel.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace lumivale::app {

PopoverPanel::PopoverPanel(Style style, ContentFactory makeContent)
    : QWidget(nullptr, style == Style::popup ? Qt::Popup | Qt::FramelessWindowHint : Qt::Window), style_(style),
      makeContent_(std::move(makeContent)) {
    setWindowTitle(QStringLiteral("Lumivale"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Closing the window only hides it: the application lives in the tray (or waits to be shown).
    setAttribute(Qt::WA_DeleteOnClose, false);
}

QPoint PopoverPanel::placement(const QSize& size, const QRect& anchor, const QRect& available) {
    QPoint origin;
    if (anchor.center().y() < available.center().y())
        origin = {anchor.center().x() - size.width() / 2, anchor.bottom() + 4};
    else origin = {anchor.center().x() - size.width() / 2, anchor.top() - 4 - size.height()};
    origin.setX(
        std::clamp(origin.x(), available.left(), std::max(available.left(), available.right() + 1 - size.width())));
    origin.setY(
        std::clamp(origin.y(), available.top(), std::max(available.top(), available.bottom() + 1 - size.height())));
    return origin;
}

void PopoverPanel::showNear(const QRect& anchor) {
    if (!content_ && makeContent_) {
        content_ = makeContent_();
        layout()->addWidget(content_);
    }
    adjustSize();
    const QRect target = anchor.isValid() && !anchor.isEmpty() ? anchor : QRect(QCursor::pos(), QSize(1, 1));
    QScreen* screen = QGuiApplication::screenAt(target.center());
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    if (style_ == Style::popup && screen != nullptr)
        move(placement(sizeHint().expandedTo(minimumSizeHint()), target, screen->availableGeometry()));
    show();
    raise();
    activateWindow();
}

void PopoverPanel::toggleNear(const QRect& anchor) {
    if (isVisible()) hide();
    else showNear(anchor);
}

} // namespace lumivale::app
