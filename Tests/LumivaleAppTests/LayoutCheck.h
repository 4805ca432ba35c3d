// Finds what a person would see as broken in a laid-out window: a label whose text does not fit its
// box (a wrapped text cut after some lines, a one-line text cut at its end), a button narrower than
// its text, widgets of one layout drawn over each other or outside their parent, a window smaller
// than what its content asks for, and a text key shown in place of its text.
#pragma once

#include "LumivaleApp/Views/SymbolLabel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QWidget>

#include <cstdlib>
#include <string>
#include <vector>

namespace lumivale::app::testing {

inline std::string describe(const QWidget* widget) {
    std::string name = widget->metaObject()->className();
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        name += " \"" + label->text().left(60).toStdString() + "\"";
    else if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        name += " \"" + button->text().left(60).toStdString() + "\"";
    const auto g = widget->geometry();
    return name + " at " + std::to_string(g.x()) + "," + std::to_string(g.y()) + " " + std::to_string(g.width()) + "x" +
           std::to_string(g.height());
}

// The faults one per line, for a failure message.
inline std::string listed(const std::vector<std::string>& faults) {
    std::string text;
    for (const auto& fault : faults) text += "\n  " + fault;
    return text;
}

// Lets posted layout requests and deferred redraws run.
inline void settleLayouts() {
    for (int i = 0; i < 6; ++i) {
        QApplication::sendPostedEvents();
        QApplication::processEvents();
    }
}

// How far, in pixels, the centre of a symbol label's symbol lies below the centre of its text's first
// line as the label draws it (negative: above). The first line's box is a line of the label's font,
// placed by the label's vertical alignment within its contents.
inline int symbolOffset(const SymbolLabel& symbolLabel) {
    const QLabel* text = symbolLabel.textLabel();
    const QLabel* symbol = nullptr;
    for (const auto* child : symbolLabel.findChildren<QLabel*>())
        if (child != text && child->isVisibleTo(&symbolLabel)) symbol = child;
    if (symbol == nullptr) return 0;
    const QRect box = text->contentsRect().adjusted(text->margin(), text->margin(), -text->margin(), -text->margin());
    const QFontMetrics metrics = text->fontMetrics();
    const int textHeight =
        metrics.boundingRect(box, static_cast<int>(text->alignment()) | Qt::TextWordWrap, text->text()).height();
    int lineTop = box.top();
    if (text->alignment() & Qt::AlignVCenter) lineTop += (box.height() - textHeight) / 2;
    else if (text->alignment() & Qt::AlignBottom) lineTop += box.height() - textHeight;
    const QPoint lineCentre = text->mapTo(&symbolLabel, QPoint(0, lineTop + metrics.height() / 2));
    const QPoint symbolCentre = symbol->mapTo(&symbolLabel, symbol->rect().center());
    return symbolCentre.y() - lineCentre.y();
}

inline std::vector<std::string> layoutFaults(const QWidget& window) {
    std::vector<std::string> faults;
    const auto fault = [&](const QWidget* widget, const std::string& what) {
        faults.push_back(what + ": " + describe(widget));
    };
    constexpr int slack = 1; // rounding of fractional font metrics

    // The window holds its content at least at the size the content asks for.
    QSize wanted = window.sizeHint();
    if (window.hasHeightForWidth()) wanted.setHeight(window.heightForWidth(window.width()));
    if (window.width() + slack < wanted.width() || window.height() + slack < wanted.height())
        faults.push_back("window " + std::to_string(window.width()) + "x" + std::to_string(window.height()) +
                         " is smaller than its content's " + std::to_string(wanted.width()) + "x" +
                         std::to_string(wanted.height()));

    const auto shown = [&window](const QWidget* widget) {
        return widget->isVisibleTo(&window) && !widget->isWindow() && widget->width() > 0;
    };
    const auto checkPlacement = [&](const QWidget* parent) {
        // Children that a layout places must lie inside their parent and apart from each other.
        if (!parent->layout()) return;
        std::vector<const QWidget*> children;
        for (const QObject* object : parent->children())
            if (const auto* child = qobject_cast<const QWidget*>(object); child && shown(child))
                children.push_back(child);
        for (std::size_t i = 0; i < children.size(); ++i) {
            const QRect area = children[i]->geometry();
            if (!parent->rect().adjusted(-slack, -slack, slack, slack).contains(area))
                fault(children[i], "outside its parent " + describe(parent));
            for (std::size_t j = i + 1; j < children.size(); ++j) {
                const QRect common = area.intersected(children[j]->geometry());
                if (common.width() > slack && common.height() > slack)
                    fault(children[i], "drawn over " + describe(children[j]));
            }
        }
    };
    checkPlacement(&window);
    for (const QWidget* widget : window.findChildren<QWidget*>()) {
        if (!shown(widget)) continue;
        if (const auto* label = qobject_cast<const QLabel*>(widget); label && !label->text().isEmpty()) {
            if (label->text().contains(QChar(0x27E6))) fault(label, "a text key in place of its text");
            if (label->wordWrap()) {
                const int needed = label->heightForWidth(label->width());
                if (needed > label->height() + slack)
                    fault(label, "wrapped text cut (needs " + std::to_string(needed) + " px of height)");
            } else {
                const QSize hint = label->sizeHint();
                if (hint.width() > label->width() + slack || hint.height() > label->height() + slack)
                    fault(label, "text cut (needs " + std::to_string(hint.width()) + "x" +
                                     std::to_string(hint.height()) + ")");
            }
        }
        if (const auto* button = qobject_cast<const QAbstractButton*>(widget); button && !button->text().isEmpty()) {
            if (button->text().contains(QChar(0x27E6))) fault(button, "a text key in place of its text");
            const QSize hint = button->sizeHint();
            if (hint.width() > button->width() + slack || hint.height() > button->height() + slack)
                fault(button, "button text cut (needs " + std::to_string(hint.width()) + "x" +
                                  std::to_string(hint.height()) + ")");
        }
        // A symbol beside a text sits on the text's first line.
        if (const auto* symbolLabel = qobject_cast<const SymbolLabel*>(widget))
            if (const int offset = symbolOffset(*symbolLabel); std::abs(offset) > slack)
                fault(symbolLabel, "symbol " + std::to_string(offset) + " px off its text's first line");
        checkPlacement(widget);
    }
    return faults;
}

} // namespace lumivale::app::testing
