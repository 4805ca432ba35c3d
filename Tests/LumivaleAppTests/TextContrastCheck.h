// Finds the texts of a shown window that do not read: each label, push button, table cell and field
// placeholder whose text colour stands out by less than 4.5:1 from what is drawn behind it. The background is
// read from the window as drawn (the colour most of the text's box shows; a scrolled page drawn
// whole), so that a banner, a pill, a section's frame or a table's rows count as what they are; the
// text colour is the one the widget writes in.
#pragma once

#include "LayoutCheck.h"
#include "LumivaleApp/Views/Contrast.h"

#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lumivale::app::testing {

// The colour most pixels of `area` have, leaving out those of the colour `text` where one is given.
inline QColor backgroundIn(const QImage& image, const QRect& area, std::optional<QColor> text = std::nullopt) {
    std::map<QRgb, int> counts;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (const QRgb pixel = image.pixel(x, y) | 0xff000000u; !text || pixel != (text->rgb() | 0xff000000u))
                ++counts[pixel];
    QRgb most = 0;
    int count = -1;
    for (const auto& [pixel, n] : counts)
        if (n > count) std::tie(most, count) = std::pair{pixel, n};
    return QColor(most);
}

// What a window draws, the page of each scroll area whole: the part scrolled away is on no grab of
// the window.
class Canvases {
public:
    explicit Canvases(QWidget& window) : window_(window) {}

    // The widget whose grab shows `widget` (the window, or the page of the scroll area it is on), and
    // that grab.
    std::pair<const QWidget*, const QImage*> of(const QWidget* widget) {
        const QWidget* canvas = &window_;
        for (const QWidget* w = widget; w != &window_ && w != nullptr; w = w->parentWidget()) {
            const QWidget* viewport = w->parentWidget();
            const auto* area = qobject_cast<const QScrollArea*>(viewport ? viewport->parentWidget() : nullptr);
            if (area != nullptr && area->widget() == w) {
                canvas = w;
                break;
            }
        }
        auto found = grabs_.find(canvas);
        if (found == grabs_.end()) found = grabs_.emplace(canvas, const_cast<QWidget*>(canvas)->grab().toImage()).first;
        return {canvas, &found->second};
    }

private:
    QWidget& window_;
    std::map<const QWidget*, QImage> grabs_;
};

inline std::vector<std::string> textContrastFaults(QWidget& window) {
    std::vector<std::string> faults;
    Canvases canvases(window);
    // `shaded`: the face behind the text is drawn in a gradient (a button's, in some styles), so that
    // no one colour of it outnumbers the pixels of a short bold text: those are left out.
    const auto check = [&](const QWidget* widget, const QString& text, const QColor& color, const QRect& area,
                           bool shaded = false) {
        const auto [canvas, drawn] = canvases.of(widget);
        const QColor behind = backgroundIn(*drawn, QRect(widget->mapTo(canvas, area.topLeft()), area.size()),
                                           shaded ? std::optional(color) : std::nullopt);
        // A translucent colour (Qt's default placeholder colour is the text at half opacity) is
        // what it makes of the background.
        const QColor seen = composite(color, color.alphaF(), behind);
        const double ratio = contrastRatio(seen, behind);
        if (ratio < readableTextContrast)
            faults.push_back(std::to_string(ratio).substr(0, 4) + ":1, " + seen.name().toStdString() + " on " +
                             behind.name().toStdString() + ": \"" + text.left(50).toStdString() + "\" in " +
                             describe(widget));
    };
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        // A disabled text is in the desktop's disabled colour, which no rule asks to read.
        if (!widget->isVisibleTo(&window) || !widget->isEnabled() || widget->width() == 0) continue;
        if (const auto* label = qobject_cast<const QLabel*>(widget); label && !label->text().isEmpty())
            check(label, label->text(), label->palette().color(label->foregroundRole()), label->contentsRect());
        // A button's face without the frame and the corners, where its label is drawn.
        if (const auto* button = qobject_cast<const QPushButton*>(widget); button && !button->text().isEmpty())
            check(button, button->text(), button->palette().color(QPalette::ButtonText),
                  button->rect().adjusted(4, 4, -4, -4), true);
        if (const auto* field = qobject_cast<const QLineEdit*>(widget);
            field && field->text().isEmpty() && !field->placeholderText().isEmpty())
            check(field, field->placeholderText(), field->palette().color(QPalette::PlaceholderText), field->rect());
        if (const auto* table = qobject_cast<const QTableWidget*>(widget)) {
            for (int row = 0; row < table->rowCount(); ++row)
                for (int column = 0; column < table->columnCount(); ++column) {
                    const QTableWidgetItem* item = table->item(row, column);
                    if (item == nullptr || item->text().isEmpty()) continue;
                    const QBrush brush = item->foreground();
                    const QColor color =
                        brush.style() == Qt::NoBrush ? table->palette().color(QPalette::Text) : brush.color();
                    check(table->viewport(), item->text(), color, table->visualItemRect(item));
                }
        }
    }
    return faults;
}

} // namespace lumivale::app::testing
