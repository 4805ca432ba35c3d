// The container of the popover content. Next to a tray icon it is a popup with a thin frame, placed
// beside the icon, that closes when the user clicks elsewhere. Where the compositor places every
// window itself and a client cannot put a surface beside the icon (Wayland, which has no global
// positions for ordinary windows), it is a titled window that the user can move, closing when
// another window takes the focus (FocusLossRule) or on Escape. Without a tray it is an ordinary window that the user
// closes and reopens by starting the application again, while the application keeps running. The content is made when
// the panel first opens: an application idle in the tray never builds it (nor loads the locale data
// its texts need). Each opening puts the keyboard at the start, as on the first.
#pragma once

#include "LumivaleApp/Tray/FocusLossRule.h"
#include "LumivaleApp/Views/DeferredRefresh.h"

#include <QRect>
#include <QWidget>

#include <functional>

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
    // Shows the panel next to `anchor` (the tray icon's screen rectangle; empty: near the pointer),
    // inside the available area of that screen.
    void showNear(const QRect& anchor);
    void toggleNear(const QRect& anchor);

    // Where a panel of `size` goes for an anchor on a screen with `available` area: below the anchor
    // when the tray is at the top of the screen, above it otherwise, kept inside the area.
    static QPoint placement(const QSize& size, const QRect& anchor, const QRect& available);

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

    Style style_;
    ContentFactory makeContent_;
    QWidget* content_ = nullptr;
    QRect anchor_;
    FocusLossRule focusLoss_;
    DeferredRefresh settle_{this, [this] { focusSettled(); }};
};

} // namespace lumivale::app
