#include "LumivaleApp/Tray/PopoverPanel.h"

#include <QApplication>
#include <QCursor>
#include <QPainter>
#include <QScreen>
#include <QStyleOptionFrame>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace lumivale::app {

PopoverPanel::Style PopoverPanel::trayStyle(QStringView platformName) {
    // Qt for Wayland has no layer-shell surfaces here, and an ordinary surface cannot be placed.
    return platformName.startsWith(u"wayland") ? Style::movable : Style::popup;
}

PopoverPanel::PopoverPanel(Style style, ContentFactory makeContent)
    : QWidget(nullptr, style == Style::popup ? Qt::Popup | Qt::FramelessWindowHint : Qt::Window), style_(style),
      makeContent_(std::move(makeContent)) {
    setWindowTitle(QStringLiteral("Lumivale"));
    auto* layout = new QVBoxLayout(this);
    // A popup draws its own frame (paintEvent), as the toolkit's menus do: the popover keeps an edge
    // over a window of its own colour. Windows get theirs from the window manager.
    const int frame =
        style == Style::popup ? QWidget::style()->pixelMetric(QStyle::PM_MenuPanelWidth, nullptr, this) : 0;
    layout->setContentsMargins(frame, frame, frame, frame);
    // The panel is always exactly as large as its content asks: it grows and shrinks with the rows
    // that come and go while it is open.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Closing the window only hides it: the application lives in the tray (or waits to be shown).
    setAttribute(Qt::WA_DeleteOnClose, false);
}

namespace {

// The origin moved as little as needed for the panel to lie inside `available`; a panel larger than
// the area keeps its top left corner.
QPoint keptInside(QPoint origin, const QSize& size, const QRect& available) {
    origin.setX(
        std::clamp(origin.x(), available.left(), std::max(available.left(), available.right() + 1 - size.width())));
    origin.setY(
        std::clamp(origin.y(), available.top(), std::max(available.top(), available.bottom() + 1 - size.height())));
    return origin;
}

} // namespace

QPoint PopoverPanel::placement(const QSize& size, const QRect& anchor, const QRect& available) {
    QPoint origin;
    if (anchor.center().y() < available.center().y())
        origin = {anchor.center().x() - size.width() / 2, anchor.bottom() + 4};
    else origin = {anchor.center().x() - size.width() / 2, anchor.top() - 4 - size.height()};
    return keptInside(origin, size, available);
}

QPoint PopoverPanel::placementWithoutIcon(const QSize& size, const QPoint& pointer, const QRect& screen,
                                          const QRect& available, Qt::LayoutDirection direction) {
    const QRect atPointer(pointer, QSize(1, 1));
    if (screen.contains(pointer) && !available.contains(pointer)) return placement(size, atPointer, available);
    const bool rightToLeft = direction == Qt::RightToLeft;
    const int left = available.left(), right = available.right() + 1 - size.width();
    const int end = rightToLeft ? left : right, bottom = available.bottom() + 1 - size.height();
    const bool panelLeft = available.left() > screen.left(), panelRight = available.right() < screen.right();
    if (available.top() > screen.top()) return keptInside({end, available.top()}, size, available);
    if (available.bottom() < screen.bottom()) return keptInside({end, bottom}, size, available);
    if (panelRight && (!rightToLeft || !panelLeft)) return keptInside({right, bottom}, size, available);
    if (panelLeft) return keptInside({left, bottom}, size, available);
    return placement(size, atPointer, available);
}

void PopoverPanel::showNear(const QRect& anchor) {
    if (!content_ && makeContent_) {
        content_ = makeContent_();
        layout()->addWidget(content_);
    }
    layout()->activate();
    anchor_ = anchor.isValid() && !anchor.isEmpty() ? anchor : QRect();
    pointer_ = QCursor::pos();
    place();
    show();
    raise();
    activateWindow();
}

void PopoverPanel::place() {
    if (style_ != Style::popup) return;
    QScreen* screen = QGuiApplication::screenAt(anchor_.isEmpty() ? pointer_ : anchor_.center());
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    move(anchor_.isEmpty() ? placementWithoutIcon(size(), pointer_, screen->geometry(), screen->availableGeometry(),
                                                  layoutDirection())
                           : placement(size(), anchor_, screen->availableGeometry()));
}

bool PopoverPanel::event(QEvent* event) {
    if (style_ == Style::movable && event->type() == QEvent::WindowDeactivate) {
        // Once the focus has settled: a dialog of the panel's own keeps it open, anything else
        // (another application, another of our windows) closes it, as a click elsewhere closes a popup.
        QTimer::singleShot(0, this, [this] {
            for (const QWidget* active = QApplication::activeWindow(); active != nullptr;
                 active = active->parentWidget())
                if (active == this) return;
            hide();
        });
    }
    return QWidget::event(event);
}

void PopoverPanel::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (style_ != Style::popup) return;
    QPainter painter(this);
    QStyleOptionFrame frame;
    frame.initFrom(this);
    frame.rect = rect();
    frame.lineWidth = QWidget::style()->pixelMetric(QStyle::PM_MenuPanelWidth, nullptr, this);
    frame.midLineWidth = 0;
    QWidget::style()->drawPrimitive(QStyle::PE_FrameMenu, &frame, &painter, this);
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
