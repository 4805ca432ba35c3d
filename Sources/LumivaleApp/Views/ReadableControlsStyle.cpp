#include "LumivaleApp/Views/ReadableControlsStyle.h"

#include "LumivaleApp/Views/Contrast.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>

#include <algorithm>
#include <array>
#include <optional>

namespace lumivale::app {

namespace {

// A redrawn edge is a crisp line of one colour: a little over 3:1, for the shades of the window a
// section or a banner draws around a control.
constexpr double aimedEdgeContrast = 3.2;
// Past this many looks the remembered ones are forgotten (a window resized, a slider's sizes).
constexpr std::size_t rememberedLooks = 512;

// How deep into a box, from each side, its edge is looked for.
int edgeDepth(const QRect& box) { return std::clamp(std::min(box.width(), box.height()) / 3, 1, 3); }

ReadableControlsStyle::Edge measured(const QImage& picture, const QRect& box, const QColor& behind) {
    struct Side {
        QPoint start, step;
    };
    const QPoint middle = box.center();
    const std::array<Side, 4> sides{{{{box.left(), middle.y()}, {1, 0}},
                                     {{middle.x(), box.top()}, {0, 1}},
                                     {{box.right(), middle.y()}, {-1, 0}},
                                     {{middle.x(), box.bottom()}, {0, -1}}}};
    const QRgb background = behind.rgb();
    ReadableControlsStyle::Edge edge;
    edge.reads = true;
    std::array<int, 4> insets{};
    for (std::size_t side = 0; side < sides.size(); ++side) {
        double strongest = 1;
        bool found = false;
        for (int depth = 0; depth < edgeDepth(box); ++depth) {
            const QPoint at = sides[side].start + sides[side].step * depth;
            if (!picture.rect().contains(at)) break;
            const QRgb pixel = picture.pixel(at) | 0xff000000u;
            if (pixel == background) continue;
            if (!found) {
                insets[side] = depth;
                if (!edge.drawn) edge.color = QColor(pixel);
                edge.drawn = found = true;
            }
            strongest = std::max(strongest, contrastRatio(QColor(pixel), behind));
        }
        edge.reads = edge.reads && strongest >= visibleSymbolContrast;
    }
    edge.reads = edge.reads && edge.drawn;
    edge.fill = picture.pixelColor(middle);
    edge.inset = QMargins(insets[0], insets[1], insets[2], insets[3]);
    return edge;
}

// The kind of option and what of it changes the drawing beyond its state and size.
int kindOf(const QStyleOption& option) {
    int kind = option.type;
    if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(&option)) kind |= int(button->features) << 8;
    else if (const auto* tool = qstyleoption_cast<const QStyleOptionToolButton*>(&option))
        kind |= int(tool->features) << 8;
    else if (const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(&option))
        kind |= int(slider->orientation) << 8 | int(slider->tickPosition) << 12 | int(slider->upsideDown) << 16;
    return kind;
}

// Calls `use` with `option` as it is but without the focus, in its own type, which the base reads.
template <class Use> void withoutFocus(const QStyleOption& option, Use&& use) {
    const auto dropped = [&use](auto copy) {
        copy.state &= ~QStyle::State_HasFocus;
        use(static_cast<const QStyleOption&>(copy));
    };
    if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(&option)) dropped(*button);
    else if (const auto* tool = qstyleoption_cast<const QStyleOptionToolButton*>(&option)) dropped(*tool);
    else if (const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(&option)) dropped(*frame);
    else dropped(option);
}

// Whether the pixels that differ between the focused and the unfocused picture, in a colour that
// stands out from `behind`, are as many as a ring round `box` has.
bool focusChanges(const QImage& focused, const QImage& unfocused, const QRect& box, const QColor& behind) {
    int changed = 0;
    for (int y = 0; y < focused.height(); ++y)
        for (int x = 0; x < focused.width(); ++x)
            if (const QRgb pixel = focused.pixel(x, y);
                pixel != unfocused.pixel(x, y) && contrastRatio(QColor(pixel), behind) >= visibleSymbolContrast)
                ++changed;
    return changed >= box.width() + box.height();
}

} // namespace

ReadableControlsStyle::ReadableControlsStyle(QStyle* base) : QProxyStyle(base) {}

void ReadableControlsStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                          const QWidget* widget) const {
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    std::optional<Shape> shape;
    switch (element) {
    case PE_IndicatorCheckBox:
        shape = Shape::box;
        break;
    case PE_IndicatorRadioButton:
        shape = Shape::circle;
        break;
    case PE_FrameLineEdit:
    case PE_PanelButtonCommand:
        shape = Shape::rounded;
        break;
    case PE_Frame:
        // The frame of what takes the keyboard (a list, a text area), not of a label or a page.
        if (widget != nullptr && widget->focusPolicy() != Qt::NoFocus) shape = Shape::box;
        break;
    case PE_FrameFocusRect:
        shape = Shape::focusFrame;
        break;
    default:
        break;
    }
    const QRect rect = option->rect;
    if (!shape || !(option->state & State_Enabled) || rect.width() < 4 || rect.height() < 4) return;
    const QPalette& palette = option->palette;
    // A field shows its focus whichever way it came; other controls when the keyboard moved it. A
    // focus frame is the focus itself.
    const bool focused = shape != Shape::focusFrame && (option->state & State_HasFocus) &&
                         ((option->state & State_KeyboardFocusChange) || element == PE_FrameLineEdit);
    const Edge edge =
        seen({element, 0, unsigned(option->state), rect.width(), rect.height(), kindOf(*option),
              palette.color(QPalette::Window).rgba(), palette.color(QPalette::Base).rgba(),
              palette.color(QPalette::Button).rgba(), palette.color(QPalette::WindowText).rgba(),
              palette.color(QPalette::Highlight).rgba()},
             rect.size(), QRect(QPoint(), rect.size()), palette.color(QPalette::Window),
             [&](QPainter& probe) {
                 probe.translate(-rect.topLeft());
                 baseStyle()->drawPrimitive(element, option, &probe, widget);
             },
             focused ? [&](QPainter& probe) {
                 probe.translate(-rect.topLeft());
                 withoutFocus(*option, [&](const QStyleOption& unfocused) {
                     baseStyle()->drawPrimitive(element, &unfocused, &probe, widget);
                 });
             } : std::function<void(QPainter&)>());
    redraw(painter, palette, *shape, rect, edge, focused);
    if (element == PE_PanelButtonCommand && (option->state & State_On)) markOn(painter, palette, rect, edge);
}

void ReadableControlsStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                               QPainter* painter, const QWidget* widget) const {
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_Slider || slider == nullptr || !(option->state & State_Enabled)) return;
    const QPalette& palette = option->palette;
    const QRect handle = subControlRect(CC_Slider, slider, SC_SliderHandle, widget);
    // Each part alone, the handle at the slider's minimum, the groove there (no part of it filled) and
    // at its maximum (filled up to the end): neither look changes with the value.
    QStyleOptionSlider part = *slider;
    part.rect = QRect(QPoint(), slider->rect.size());
    const bool focused = (option->state & State_HasFocus) && (option->state & State_KeyboardFocusChange);
    const auto seenAt = [&](SubControl sub, int position, const QRect& box) {
        part.subControls = sub;
        part.sliderPosition = part.sliderValue = position;
        QStyleOptionSlider unfocused = part;
        unfocused.state &= ~State_HasFocus;
        return seen(
            {CC_Slider + 0x10000, int(sub) | (position == slider->maximum ? 0x1000 : 0), unsigned(option->state),
             part.rect.width(), part.rect.height(), kindOf(*option), palette.color(QPalette::Window).rgba(),
             palette.color(QPalette::Base).rgba(), palette.color(QPalette::Button).rgba(),
             palette.color(QPalette::WindowText).rgba(), palette.color(QPalette::Highlight).rgba()},
            part.rect.size(), box, palette.color(QPalette::Window),
            [&](QPainter& probe) { baseStyle()->drawComplexControl(CC_Slider, &part, &probe, widget); },
            focused && sub == SC_SliderHandle
                ? [&](QPainter& probe) { baseStyle()->drawComplexControl(CC_Slider, &unfocused, &probe, widget); }
                : std::function<void(QPainter&)>());
    };
    for (const SubControl sub : {SC_SliderGroove, SC_SliderHandle}) {
        if (!(slider->subControls & sub)) continue;
        const QRect box = subControlRect(CC_Slider, slider, sub, widget);
        part.sliderPosition = part.sliderValue = slider->minimum;
        const QRect probed = subControlRect(CC_Slider, &part, sub, widget);
        if (box.size() != probed.size() || box.width() < 4 || box.height() < 4) continue;
        Edge edge = seenAt(sub, slider->minimum, probed);
        if (sub == SC_SliderGroove) edge.reads = edge.reads && seenAt(sub, slider->maximum, probed).reads;
        painter->save();
        // The groove's edge passes under the handle, which is drawn over it.
        if (sub == SC_SliderGroove) painter->setClipRegion(QRegion(option->rect).subtracted(handle), Qt::IntersectClip);
        redraw(painter, palette, Shape::rounded, box, edge, focused && sub == SC_SliderHandle);
        painter->restore();
    }
}

ReadableControlsStyle::Edge ReadableControlsStyle::seen(const Look& look, QSize size, const QRect& box,
                                                        const QColor& behind,
                                                        const std::function<void(QPainter&)>& draw,
                                                        const std::function<void(QPainter&)>& drawUnfocused) const {
    if (const auto found = seen_.find(look); found != seen_.end()) return found->second;
    const QColor opaque(behind.rgb());
    const auto drawn = [&](const std::function<void(QPainter&)>& drawing) {
        QImage picture(size, QImage::Format_ARGB32_Premultiplied);
        picture.fill(opaque);
        QPainter probe(&picture);
        drawing(probe);
        probe.end();
        return picture;
    };
    const QImage picture = drawn(draw);
    Edge edge = measured(picture, box, opaque);
    if (drawUnfocused) edge.focusShows = focusChanges(picture, drawn(drawUnfocused), box, opaque);
    if (seen_.size() >= rememberedLooks) seen_.clear();
    seen_.emplace(look, edge);
    return edge;
}

void ReadableControlsStyle::redraw(QPainter* painter, const QPalette& palette, Shape shape, const QRect& box,
                                   const Edge& edge, bool focused) const {
    // Only an edge the base style draws, and only where it does not read, or where the focus does not
    // show on it: a flat button stays flat.
    if (!edge.drawn || (edge.reads && (!focused || edge.focusShows))) return;
    const QColor behind(palette.color(QPalette::Window).rgb()), text = palette.color(QPalette::WindowText);
    const bool ring = focused || shape == Shape::focusFrame;
    const QColor color =
        shadeReaching(ring ? palette.color(QPalette::Highlight) : edge.color, text, behind, aimedEdgeContrast);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setBrush(Qt::NoBrush);
    // A circle's line a little wider, so that its antialiased pixels at the sides read as well.
    const qreal pen = shape == Shape::circle ? 1.5 : 1.0;
    painter->setPen(QPen(color, pen));
    // On the pixels where the base's edge begins; a focused control's ring two pixels wide, inwards.
    const QRect inside = box.marginsRemoved(edge.inset);
    QRectF line = QRectF(inside).adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2);
    // Corners as round as the style's, and never so round that a thin box's sides curve.
    const qreal radius = std::min(2.0, std::min(inside.width(), inside.height()) / 4.0);
    const int widths = focused && shape != Shape::focusFrame ? 2 : 1;
    for (int width = 0; width < widths; ++width, line.adjust(1, 1, -1, -1)) {
        switch (shape) {
        case Shape::box:
            painter->drawRect(line);
            break;
        case Shape::rounded:
            painter->drawRoundedRect(line, std::max(radius - width, 0.0), std::max(radius - width, 0.0));
            break;
        case Shape::circle:
            painter->drawEllipse(line);
            break;
        case Shape::focusFrame:
            painter->drawRoundedRect(line, 1, 1);
            break;
        }
    }
    painter->restore();
}

void ReadableControlsStyle::markOn(QPainter* painter, const QPalette& palette, const QRect& box,
                                   const Edge& edge) const {
    // Fusion draws a button that is on a tenth darker, as good as unseen on a dark window.
    if (!edge.drawn || contrastRatio(edge.fill, QColor(palette.color(QPalette::Window).rgb())) >= visibleSymbolContrast)
        return;
    const QRect inside = box.marginsRemoved(edge.inset);
    if (inside.width() < 12 || inside.height() < 12) return;
    // Clear of the edge and of the focus ring two pixels wide within it, under the label.
    const QRect bar(inside.left() + 4, inside.bottom() - 3, inside.width() - 8, 2);
    painter->fillRect(bar, shadeReaching(palette.color(QPalette::Highlight), palette.color(QPalette::WindowText),
                                         edge.fill, aimedEdgeContrast));
}

void useReadableControlsStyle() {
    if (qobject_cast<ReadableControlsStyle*>(QApplication::style()) != nullptr) return;
    QApplication::setStyle(new ReadableControlsStyle(QStyleFactory::create(QApplication::style()->name())));
}

} // namespace lumivale::app
