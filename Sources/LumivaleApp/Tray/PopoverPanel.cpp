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
    // The panel is always exactly as large as its content asks: it grows and shrinks with the rows
    // that come and go while it is open.
    layout->setSizeConstraint(QLayout::SetFixedSize);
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
    layout()->activate();
    anchor_ = anchor.isValid() && !anchor.isEmpty() ? anchor : QRect(QCursor::pos(), QSize(1, 1));
    place();
    show();
    raise();
    activateWindow();
}

void PopoverPanel::place() {
    if (style_ != Style::popup) return;
    QScreen* screen = QGuiApplication::screenAt(anchor_.center());
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    if (screen != nullptr) move(placement(size(), anchor_, screen->availableGeometry()));
}

void PopoverPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A panel that opens upwards from a tray at the bottom keeps its lower edge at the tray.
    if (isVisible()) place();
}

void PopoverPanel::toggleNear(const QRect& anchor) {
    if (isVisible()) hide();
    else showNear(anchor);
}

} // namespace lumivale::app
