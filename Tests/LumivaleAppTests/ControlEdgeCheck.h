// Finds the controls of a shown window that do not stand out, and the focus that does not show.
// A control's box (a check box's or radio button's square or circle, a field, a button but a flat
// one, which its text or symbol makes a button, a combo box, a slider's groove and handle, a list or
// text area that takes the keyboard) must stand out by 3:1 from what is behind it on each of its four
// sides, by its edge or its fill, within two pixels of the side's middle. What is behind is read from
// the window as drawn: the colour most pixels of a ring just outside the box show.
#pragma once

#include "LayoutCheck.h"
#include "LumivaleApp/Views/Contrast.h"
#include "TextContrastCheck.h"

#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStyleOption>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <vector>

namespace lumivale::app::testing {

struct ControlBox {
    QRect box;               // in the control's coordinates
    std::string part;        // what of the control it is, for the message
    std::vector<QRect> over; // what is drawn over the box: its sides there are not looked at
};

// The boxes of `widget` that must stand out, none where it is no such control.
inline std::vector<ControlBox> controlBoxes(const QWidget& widget) {
    const QRect rect = widget.rect();
    if (const auto* check = qobject_cast<const QCheckBox*>(&widget)) {
        QStyleOptionButton option;
        option.initFrom(check);
        return {{check->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, check), "box", {}}};
    }
    if (const auto* radio = qobject_cast<const QRadioButton*>(&widget)) {
        QStyleOptionButton option;
        option.initFrom(radio);
        return {{radio->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, radio), "circle", {}}};
    }
    if (const auto* slider = qobject_cast<const QSlider*>(&widget)) {
        QStyleOptionSlider option;
        option.initFrom(slider);
        option.orientation = slider->orientation();
        option.minimum = slider->minimum();
        option.maximum = slider->maximum();
        option.sliderPosition = option.sliderValue = slider->value();
        option.upsideDown = slider->invertedAppearance() != (slider->orientation() == Qt::Vertical);
        option.tickPosition = slider->tickPosition();
        option.subControls = QStyle::SC_All;
        const QRect handle =
            slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider);
        const QRect groove =
            slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, slider);
        return {{handle, "handle", {}}, {groove, "groove", {handle}}};
    }
    if (const auto* tool = qobject_cast<const QToolButton*>(&widget))
        return tool->autoRaise() && !tool->isChecked() ? std::vector<ControlBox>{}
                                                       : std::vector<ControlBox>{{rect, "button", {}}};
    if (const auto* push = qobject_cast<const QPushButton*>(&widget))
        return push->isFlat() ? std::vector<ControlBox>{} : std::vector<ControlBox>{{rect, "button", {}}};
    if (const auto* field = qobject_cast<const QLineEdit*>(&widget))
        return field->hasFrame() ? std::vector<ControlBox>{{rect, "field", {}}} : std::vector<ControlBox>{};
    if (qobject_cast<const QComboBox*>(&widget) != nullptr) return {{rect, "combo box", {}}};
    if (const auto* area = qobject_cast<const QAbstractScrollArea*>(&widget);
        area != nullptr && area->focusPolicy() != Qt::NoFocus && area->frameShape() != QFrame::NoFrame)
        return {{rect, "frame", {}}};
    return {};
}

// The strongest contrast against `behind` within two pixels inside each side of `box`, at its middle
// (at the middle of the longer uncovered stretch where something is drawn over the box there); 0 for
// a side that lies under something drawn over it.
inline std::array<double, 4> sideContrasts(const QImage& image, const QRect& box, const QColor& behind,
                                           const std::vector<QRect>& over) {
    // Along one axis, the middle of the longer stretch that nothing drawn over the box covers; what
    // covers the box's whole breadth on that axis (a handle over a groove, across it) leaves none.
    const auto uncoveredMiddle = [&](int from, int to, bool horizontal) {
        int start = from, end = to;
        for (const QRect& cover : over) {
            const int coverFrom = horizontal ? cover.left() : cover.top();
            const int coverTo = horizontal ? cover.right() : cover.bottom();
            if (coverTo < start || coverFrom > end || (coverFrom <= from && coverTo >= to)) continue;
            if (coverFrom - start > end - coverTo) end = coverFrom - 1;
            else start = coverTo + 1;
        }
        return (start + end) / 2;
    };
    const int x = uncoveredMiddle(box.left(), box.right(), true);
    const int y = uncoveredMiddle(box.top(), box.bottom(), false);
    const std::array<std::pair<QPoint, QPoint>, 4> sides{{{{box.left(), y}, {1, 0}},
                                                          {{x, box.top()}, {0, 1}},
                                                          {{box.right(), y}, {-1, 0}},
                                                          {{x, box.bottom()}, {0, -1}}}};
    std::array<double, 4> contrasts{};
    for (std::size_t side = 0; side < sides.size(); ++side) {
        bool covered = false;
        double strongest = 1;
        for (int depth = 0; depth < 2; ++depth) {
            const QPoint at = sides[side].first + sides[side].second * depth;
            for (const QRect& cover : over) covered = covered || cover.contains(at);
            if (image.rect().contains(at))
                strongest = std::max(strongest, contrastRatio(QColor(image.pixel(at)), behind));
        }
        contrasts[side] = covered ? 0 : strongest;
    }
    return contrasts;
}

// The colour most pixels of the two-pixel ring around `box` show.
inline QColor ringBehind(const QImage& image, const QRect& box) {
    QImage ring = image.copy(box.adjusted(-2, -2, 2, 2));
    QPainter erase(&ring);
    erase.setCompositionMode(QPainter::CompositionMode_Source);
    erase.fillRect(QRect(2, 2, box.width(), box.height()), Qt::transparent);
    erase.end();
    std::map<QRgb, int> counts;
    for (int y = 0; y < ring.height(); ++y)
        for (int x = 0; x < ring.width(); ++x)
            if (const QRgb pixel = ring.pixel(x, y); qAlpha(pixel) == 255) ++counts[pixel];
    QRgb most = 0;
    int count = -1;
    for (const auto& [pixel, n] : counts)
        if (n > count) std::tie(most, count) = std::pair{pixel, n};
    return QColor(most);
}

inline std::vector<std::string> controlEdgeFaults(QWidget& window, const QWidget* only = nullptr) {
    std::vector<std::string> faults;
    const QImage drawn = window.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        if (only != nullptr && widget != only) continue;
        // A disabled control is in the desktop's dimmed look, which no rule asks to stand out.
        if (!widget->isVisibleTo(&window) || !widget->isEnabled() || widget->width() == 0) continue;
        if (!widget->visibleRegion().boundingRect().contains(widget->rect())) continue; // scrolled out of sight
        for (const auto& [box, part, over] : controlBoxes(*widget)) {
            const QPoint at = widget->mapTo(&window, QPoint());
            std::vector<QRect> covers;
            for (const QRect& cover : over) covers.push_back(cover.translated(at));
            const QRect inWindow = box.translated(at);
            const QColor behind = ringBehind(drawn, inWindow);
            const auto contrasts = sideContrasts(drawn, inWindow, behind, covers);
            const char* names[] = {"leading", "top", "trailing", "bottom"};
            for (std::size_t side = 0; side < contrasts.size(); ++side)
                if (contrasts[side] != 0 && contrasts[side] < visibleSymbolContrast)
                    faults.push_back(std::to_string(contrasts[side]).substr(0, 4) + ":1 on " +
                                     behind.name().toStdString() + ", the " + part + "'s " + names[side] + " edge of " +
                                     describe(widget) + (widget->hasFocus() ? ", focused" : ""));
        }
    }
    return faults;
}

// Whether a change of a control's state shows: between the control drawn before and after it,
// pixels along at least half the outline of `box` changed to a colour that stands out by 3:1 from
// what is behind the control.
inline bool changeShows(const QImage& before, const QImage& after, const QColor& behind, const QRect& box) {
    int changed = 0;
    for (int y = 0; y < std::min(before.height(), after.height()); ++y)
        for (int x = 0; x < std::min(before.width(), after.width()); ++x)
            if (before.pixel(x, y) != after.pixel(x, y) &&
                contrastRatio(QColor(after.pixel(x, y)), behind) >= visibleSymbolContrast)
                ++changed;
    return changed >= box.width() + box.height();
}

// The box by which a control's focus is judged: its square or handle, else the whole control.
inline QRect focusBox(const QWidget& widget) {
    const auto boxes = controlBoxes(widget);
    return boxes.empty() ? widget.rect() : boxes.front().box;
}

// Tabs once round `window` from where its opening left the keyboard: the first Tab lands on the
// first control of the round, the round goes as the controls are read, each control the Tab reaches
// shows that it has the focus, and its edges stand out while it has it.
inline std::vector<std::string> focusWalkFaults(QWidget& window) {
    std::vector<std::string> faults;
    QApplication::setActiveWindow(&window);
    settleLayouts();
    struct Stop {
        QWidget* widget;
        QImage focused;
        QColor behind;
    };
    std::vector<Stop> stops;
    for (int press = 0; press < 100; ++press) {
        QWidget* from = QApplication::focusWidget();
        QTest::keyClick(from != nullptr ? from : &window, Qt::Key_Tab);
        settleLayouts();
        QWidget* to = QApplication::focusWidget();
        if (to == nullptr && from == nullptr) break; // nothing in the window takes the keyboard
        // Round once: back at a control the Tab reached before (itself, where it is the only one).
        if (std::any_of(stops.begin(), stops.end(), [to](const Stop& stop) { return stop.widget == to; })) break;
        if (to == nullptr || to == from) {
            faults.push_back("Tab stays on " + (to ? describe(to) : std::string("nothing")));
            break;
        }
        const QImage drawn = window.grab().toImage();
        stops.push_back(
            {to, to->grab().toImage(), ringBehind(drawn, to->rect().translated(to->mapTo(&window, QPoint())))});
        for (const auto& fault : controlEdgeFaults(window, to)) faults.push_back(fault);
    }
    // The round in the order of the focus chain from the window: the first Tab must begin it.
    std::vector<QWidget*> chain;
    for (QWidget* widget = window.nextInFocusChain(); widget != &window; widget = widget->nextInFocusChain())
        if (std::any_of(stops.begin(), stops.end(), [widget](const Stop& stop) { return stop.widget == widget; }))
            chain.push_back(widget);
    if (!stops.empty() && !chain.empty() && chain.front() != stops.front().widget)
        faults.push_back("the first Tab lands on " + describe(stops.front().widget) + ", past " +
                         describe(chain.front()));
    // And in the order the controls are read: down the window, along a row from its leading side.
    for (std::size_t i = 1; i < stops.size(); ++i) {
        // Where the widget is in the window with every page scrolled to its top.
        const auto placed = [&window](const QWidget* widget) {
            QPoint at;
            const QWidget* inner = widget;
            for (const QWidget* w = widget; w != nullptr && w != &window; w = w->parentWidget())
                if (const auto* area = qobject_cast<const QScrollArea*>(w);
                    area != nullptr && area->widget() != nullptr && area->widget()->isAncestorOf(inner)) {
                    at += inner->mapTo(area->widget(), QPoint());
                    inner = area->viewport();
                }
            return QRect(at + inner->mapTo(&window, QPoint()), widget->size());
        };
        const QRect before = placed(stops[i - 1].widget), after = placed(stops[i].widget);
        const bool sameRow =
            std::abs(before.center().y() - after.center().y()) <= std::min(before.height(), after.height()) / 2;
        if (sameRow ? after.center().x() <= before.center().x() : after.center().y() < before.center().y())
            faults.push_back("Tab goes back from " + describe(stops[i - 1].widget) + " to " +
                             describe(stops[i].widget));
    }
    window.setFocus(Qt::OtherFocusReason);
    settleLayouts();
    for (const auto& stop : stops)
        if (!changeShows(stop.widget->grab().toImage(), stop.focused, stop.behind, focusBox(*stop.widget)))
            faults.push_back("no focus shows on " + describe(stop.widget));
    return faults;
}

} // namespace lumivale::app::testing
