// The desktop's widget style, with controls whose edges read. Where the style draws the edge of a
// control (a check box, a radio button, a field, a button or combo box, a slider, a focusable list,
// a focus frame) fainter than 3:1 against what is behind it, the edge is drawn once more over it in
// the first shade of the style's own edge colour, on the way to the text colour, that stands out by
// 3:1; a control with the keyboard's focus gets a ring in the palette's highlight that does, and a
// button that is on (a picked duration, the settings tab shown) a bar of it along its foot.
// Qt's Fusion draws those edges from the window colour 40 % darker: 2:1 on a light window, 1.2:1 on
// a dark one. Where the style's own edge reads, its drawing stays as it is. What the style draws is
// seen by drawing it once more, alone, into a small picture over the window colour, once for each
// look (element, state, size and colours).
#pragma once

#include <QColor>
#include <QMargins>
#include <QProxyStyle>

#include <functional>
#include <map>
#include <tuple>

namespace lumivale::app {

class ReadableControlsStyle final : public QProxyStyle {
    Q_OBJECT

public:
    // Over `base`, which it owns; without one, over the style Qt would give the application.
    explicit ReadableControlsStyle(QStyle* base = nullptr);

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;

    // What the base style drew along a box: whether anything, whether it stands out by 3:1 on every
    // side, how far in from each side it begins, the colour it begins with, the box's middle, and for
    // a focused control whether the focus changed as much of the box as a ring round it would.
    struct Edge {
        bool drawn = false;
        bool reads = false;
        QMargins inset;
        QColor color;
        QColor fill;
        bool focusShows = true;
    };

private:
    enum class Shape { box, rounded, circle, focusFrame };
    // The element (and the part of it), the state, the size and kind of the option, the colours.
    using Look = std::tuple<int, int, unsigned, int, int, int, QRgb, QRgb, QRgb, QRgb, QRgb>;

    // The base's drawing of `look`, `draw` into a picture of `size` over the window colour,
    // measured along `box`, and compared with `drawUnfocused` where the look has the focus;
    // remembered for the next paint of the same look.
    Edge seen(const Look& look, QSize size, const QRect& box, const QColor& behind,
              const std::function<void(QPainter&)>& draw,
              const std::function<void(QPainter&)>& drawUnfocused = nullptr) const;
    // Draws the edge again where the base's does not read; a focused control's as its focus ring.
    void redraw(QPainter* painter, const QPalette& palette, Shape shape, const QRect& box, const Edge& edge,
                bool focused) const;
    // Marks a button that is on where the base's fill of it does not stand out from the window.
    void markOn(QPainter* painter, const QPalette& palette, const QRect& box, const Edge& edge) const;

    mutable std::map<Look, Edge> seen_;
};

// The readable style over the style Qt chose for the application (the desktop's, or the one a user
// asked for with -style or QT_STYLE_OVERRIDE). Once the application exists, before any window.
void useReadableControlsStyle();

} // namespace lumivale::app
