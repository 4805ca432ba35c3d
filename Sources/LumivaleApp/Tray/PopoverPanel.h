// The container of the popover content. Next to a tray icon it is a popup with a thin frame, placed
// beside the icon, that closes when the user clicks elsewhere. Where the compositor places every
// window itself and a client cannot put a surface beside the icon (Wayland, which has no global
// positions for ordinary windows), it is a titled window that the user can move, closing when
// another window takes the focus (FocusLossRule) or on Escape. Without a tray it is an ordinary window that the user
// closes and reopens by starting the application again, while the application keeps running. The content is made when
// the panel first opens: an application idle in the tray never builds it (nor loads the locale data
// its texts need). Each opening puts the keyboard before the first control: the first Tab lands on it.
// A popup that maps while another client holds the pointer and the keyboard asks for them until it
// has them (PopupGrabRule).
#pragma once

#include "LumivaleApp/Tray/FocusLossRule.h"
#include "LumivaleApp/Tray/PopupGrabRule.h"
#include "LumivaleApp/Views/DeferredRefresh.h"

#include <QRect>
#include <QWidget>

#include <functional>

class QTimer;
class QWindow;

namespace lumivale::app {

class PopoverPanel final : public QWidget {
    Q_OBJECT

public:
    enum class Style { popup, movable, window };

    // The style beside a tray icon on the platform named ("xcb", "wayland", "wayland-egl"): a popup
    // where windows can be placed, else a movable window.
    static Style trayStyle(QStringView platformName);

    using ContentFactory = std::function<QWidget*()>;

    PopoverPanel(Style style, ContentFactory makeContent);

    Style style() const { return style_; }
    // The content, null until the panel first opens.
    QWidget* content() const { return content_; }
    // Shows the panel next to `anchor` (the tray icon's screen rectangle; empty when its place is
    // unknown: see placementWithoutIcon), inside the available area of that screen.
    void showNear(const QRect& anchor);
    void toggleNear(const QRect& anchor);
    // The icon's menu entry: shows the panel, or closes a window, and a popup that cannot close by
    // itself because another client kept the pointer and keyboard from it (PopupGrabRule).
    void entryChosenNear(const QRect& anchor);

    // Asks for the pointer and the keyboard for the popup's window, true once it holds both. The
    // default asks the X server; elsewhere (Wayland, tests) a popup gets them with its window.
    using GrabRequest = std::function<bool(QWindow&)>;
    void setGrabRequest(GrabRequest request) { requestGrab_ = std::move(request); }

    // Where a panel of `size` goes for an anchor on a screen with `available` area: below the anchor
    // when the tray is at the top of the screen, above it otherwise, kept inside the area.
    static QPoint placement(const QSize& size, const QRect& anchor, const QRect& available);
    // Where a panel of `size` goes when the icon's place is unknown (a StatusNotifierItem has no
    // geometry, and Qt drops the position a host sends with the activation), from the pointer and
    // the `screen` under it with its `available` area, which leaves out the panels: at the pointer
    // while it is over a panel, which it just clicked; else (a keyboard, a menu entry, a command) in
    // the corner of the available area beside a panel where trays sit, a top panel before a bottom
    // one before a side one, at the panel's end in the reading `direction`, or at the bottom of a
    // side panel. A screen without panels keeps the panel at the pointer.
    static QPoint placementWithoutIcon(const QSize& size, const QPoint& pointer, const QRect& screen,
                                       const QRect& available, Qt::LayoutDirection direction);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
    FocusLossRule::Holder focusHolder() const;
    void focusSettled();
    void askForGrab();

    Style style_;
    ContentFactory makeContent_;
    QWidget* content_ = nullptr;
    QRect anchor_;   // empty: the icon's place is unknown
    QPoint pointer_; // where the pointer was when the panel opened without an anchor
    FocusLossRule focusLoss_;
    GrabRequest requestGrab_;
    PopupGrabRule grab_;
    QTimer* askAgain_ = nullptr;
    bool grabbedLate_ = false; // asked again and got it: released by hand, Qt does not know of it
    DeferredRefresh settle_{this, [this] { focusSettled(); }};
};

} // namespace lumivale::app
