#include "LumivaleApp/Views/SymbolLabel.h"

#include "LumivaleApp/Views/SymbolImage.h"
#include "LumivaleApp/Views/TextStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace lumivale::app {

SymbolLabel::SymbolLabel(QWidget* parent) : QWidget(parent), image_(new SymbolImage(this)), text_(new QLabel(this)) {
    // The symbol is as high as a line of text and sits beside the first line; a label stretched
    // taller than its text (a row as high as its button) keeps symbol and text together, centred.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    row->addWidget(image_, 0, Qt::AlignTop);
    row->addWidget(text_, 1);
    column->addStretch(1);
    column->addLayout(row);
    column->addStretch(1);
    text_->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    text_->setWordWrap(true);
    text_->setTextFormat(Qt::PlainText);
    image_->setAccessibleName(QString());
}

void SymbolLabel::set(const std::string& symbol, const QString& text, NamedColor symbolColor, NamedColor textColor) {
    text_->setText(text);
    setTextColor(text_, textColor);
    image_->set(symbol, symbolColor, text_->fontMetrics().height());
    image_->setVisible(!symbol.empty());
    setAccessibleName(text);
}

void SymbolLabel::setBold(bool bold) {
    QFont font = text_->font();
    font.setBold(bold);
    text_->setFont(font);
}

void SymbolLabel::setFontScale(double scale) {
    QFont font = text_->font();
    font.setPointSizeF(QWidget::font().pointSizeF() * scale);
    text_->setFont(font);
}

QString SymbolLabel::text() const { return text_->text(); }

} // namespace lumivale::app
