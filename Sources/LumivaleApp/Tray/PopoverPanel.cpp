#include "LumivaleApp/Tray/PopoverPanel.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QStyleOptionFrame>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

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
    requestGrab_ = [](QWindow& window) {
        // Qt asked for both when the popup mapped and tells nobody whether it got them; asking again
        // from the client that holds them already is granted at once.
        if (QGuiApplication::platformName() != QLatin1String("xcb")) return true;
        return window.setKeyboardGrabEnabled(true) && window.setMouseGrabEnabled(true);
    };
    if (style == Style::popup) {
        askAgain_ = new QTimer(this);
        // The overview closes at the user's hand: soon enough after that that the next click or key
        // finds the grab with the popup.
        askAgain_->setInterval(200);
        connect(askAgain_, &QTimer::timeout, this, [this] {
            if (windowHandle() != nullptr && requestGrab_(*windowHandle())) {
                grabbedLate_ = true;
                grab_.granted(true);
            }
            if (!grab_.asksAgain()) askAgain_->stop();
        });
    }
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
    // A window's activation hands the focus to its first control when nothing in it holds it, with no
    // focus ring until a key moves the focus: the first Tab went on to the second control. The panel
    // holds the focus itself instead, as a popup holds none, and the first Tab lands on the first.
    if (style_ != Style::popup && focusWidget() == nullptr) setFocus(Qt::OtherFocusReason);
    show();
    raise();
    activateWindow();
    if (style_ == Style::popup) askForGrab();
}

void PopoverPanel::askForGrab() {
    grab_.shown(windowHandle() != nullptr && requestGrab_(*windowHandle()));
    if (grab_.asksAgain()) askAgain_->start();
}

void PopoverPanel::entryChosenNear(const QRect& anchor) {
    // A window has the focus back once the shell's menu closes (GNOME on Wayland opens the menu on
    // every click of the icon): only another window or Escape would close it, so the entry does.
    const bool closes = style_ == Style::movable || grab_.entryChosen() == PopupGrabRule::Entry::close;
    if (isVisible() && closes) hide();
    else showNear(anchor);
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
    if (style_ == Style::movable) {
        // As a click elsewhere closes a popup, another window taking the focus closes the window,
        // once the focus has settled.
        if (event->type() == QEvent::WindowActivate) focusLoss_.gained();
        if (event->type() == QEvent::WindowDeactivate) {
            focusLoss_.lost();
            settle_.schedule();
        }
        if (event->type() == QEvent::Show && windowHandle() != nullptr) windowHandle()->installEventFilter(this);
    }
    return QWidget::event(event);
}

bool PopoverPanel::eventFilter(QObject* watched, QEvent* event) {
    // The compositor's configure of the window reaches Qt's window as a state change, also when
    // no state Qt keeps has changed.
    if (watched == windowHandle() && event->type() == QEvent::WindowStateChange) {
        focusLoss_.reconfigured();
        settle_.schedule();
    }
    return QWidget::eventFilter(watched, event);
}

FocusLossRule::Holder PopoverPanel::focusHolder() const {
    const QWidget* active = QApplication::activeWindow();
    if (active == nullptr) return FocusLossRule::Holder::none;
    if (active == this) return FocusLossRule::Holder::panel;
    for (const QWidget* owner = active->parentWidget(); owner != nullptr; owner = owner->parentWidget())
        if (owner == this) return FocusLossRule::Holder::panelsDialog;
    return FocusLossRule::Holder::otherWindow;
}

void PopoverPanel::focusSettled() {
    if (isVisible() && focusLoss_.closesWhenSettled(focusHolder())) hide();
}

void PopoverPanel::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    focusLoss_ = {};
    grab_.hidden();
    if (askAgain_) askAgain_->stop();
    if (grabbedLate_ && windowHandle() != nullptr) {
        windowHandle()->setKeyboardGrabEnabled(false);
        windowHandle()->setMouseGrabEnabled(false);
    }
    grabbedLate_ = false;
    // The next opening starts where the first did: the window keeps its focus child while hidden.
    if (QWidget* focused = focusWidget()) focused->clearFocus();
}

void PopoverPanel::keyPressEvent(QKeyEvent* event) {
    // A popup closes on Escape by itself; the window does as the popup does.
    if (style_ == Style::movable && event->matches(QKeySequence::Cancel)) {
        event->accept();
        hide();
        return;
    }
    QWidget::keyPressEvent(event);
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
