// The container of the popover content. Next to a tray icon it is a frameless popup that closes when
// the user clicks elsewhere; without a tray it is an ordinary window that the user closes and
// reopens by starting the application again, while the application keeps running. The content is
// made when the panel first opens: an application idle in the tray never builds it (nor loads the
// locale data its texts need).
#pragma once

#include <QRect>
#include <QWidget>

#include <functional>

namespace lumivale::app {

class PopoverPanel final : public QWidget {
    Q_OBJECT

public:
    enum class Style { popup, window };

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
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    Style style_;
    ContentFactory makeContent_;
    QWidget* content_ = nullptr;
    QRect anchor_;
};

} // namespace lumivale::app
