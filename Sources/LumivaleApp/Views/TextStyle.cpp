#include "LumivaleApp/Views/TextStyle.h"

#include <QPalette>

namespace lumivale::app {

void scaleFont(QWidget* widget, double scale, std::optional<QFont::Weight> weight) {
    QFont font = widget->font();
    font.setPointSizeF(font.pointSizeF() * scale);
    if (weight) font.setWeight(*weight);
    widget->setFont(font);
}

void setTextColor(QWidget* widget, NamedColor color) {
    QPalette palette = widget->palette();
    const QColor text = colorOf(color, palette);
    // A disabled text keeps the desktop's disabled colour, as every other disabled text does.
    palette.setColor(QPalette::Active, QPalette::WindowText, text);
    palette.setColor(QPalette::Inactive, QPalette::WindowText, text);
    widget->setPalette(palette);
}

QLabel* wrappingLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

void makeParagraph(QLabel* label, int width) {
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setFixedWidth(width);
    label->setMinimumHeight(label->heightForWidth(width));
}

} // namespace lumivale::app
