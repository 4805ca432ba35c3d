/*
 * Lays out a symbol and a label centred in a row and fits the label to the width the pill is
 * given. The full text and full-size font are kept apart from what the label shows, so every fit
 * starts from them. A changed text and a resize both lead to fitText, while the size hints measure
 * the kept font.
 */
#include "LumivaleApp/Views/MetricPill.h"
#include "LumivaleApp/Views/TextStyle.h"

#include "LumivaleApp/Views/SymbolImage.h"

#include <QHBoxLayout>
#include <QLabel>

namespace lumivale::app {

namespace {

constexpr int horizontalPadding = 8;
constexpr int spacing = 4;

} // namespace

MetricPill::MetricPill(std::string symbol, QString text, NamedColor tint, QString accessibility, QWidget* parent)
    : RoundedFillBox([](const QPalette& around) { return around.color(QPalette::Mid); }, 0.6 * 0.35, pillRadius,
                     parent),
      image_(new SymbolImage(this)), label_(new QLabel(this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(horizontalPadding, 5, horizontalPadding, 5);
    row->setSpacing(spacing);
    row->addStretch();
    row->addWidget(image_);
    row->addWidget(label_);
    row->addStretch();
    scaleFont(label_, 0.85);
    // Taken after scaling and before update, which measures with it.
    font_ = label_->font();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    update(std::move(symbol), std::move(text), tint, std::move(accessibility));
}

void MetricPill::update(std::string symbol, QString text, NamedColor tint, QString accessibility) {
    // On the pill's own fill, which is the window colour of the palette the image takes from it.
    image_->set(std::move(symbol), tint, QFontMetrics(font_).height());
    // An unchanged text keeps its fit; the symbol and the spoken name are set either way.
    if (text != text_) {
        text_ = std::move(text);
        updateGeometry();
        fitText();
    }
    setAccessibleName(accessibility);
    image_->setAccessibleName(accessibility);
    label_->setAccessibleName(accessibility);
}

// With a width of 100 and an image 16 wide: 100 - 16 - 16 - 4 = 64. Negative in a very narrow
// pill.
int MetricPill::textRoom() const { return width() - 2 * horizontalPadding - image_->width() - spacing; }

void MetricPill::fitText() {
    // The text shrinks down to 80 % of its size before it is cut short with an ellipsis.
    const int room = textRoom();
    QFont font = font_;
    // Tries 1.0, 0.95, 0.9, 0.85 and 0.8; the bound lies below 0.8 so that rounding in the
    // subtraction cannot drop the last step.
    for (double scale = 1.0; scale > 0.79; scale -= 0.05) {
        font.setPointSizeF(font_.pointSizeF() * scale);
        if (QFontMetrics(font).horizontalAdvance(text_) <= room) break;
    }
    label_->setFont(font);
    label_->setText(QFontMetrics(font).elidedText(text_, Qt::ElideRight, std::max(room, 0)));
}

// The font's height stands in for the symbol's width, and 10 is the two vertical margins.
QSize MetricPill::sizeHint() const {
    const QFontMetrics metrics(font_);
    // One pixel over the advance: eliding measures in fractions of a pixel.
    return {2 * horizontalPadding + metrics.height() + spacing + metrics.horizontalAdvance(text_) + 1,
            10 + std::max(metrics.height(), label_->sizeHint().height())};
}

// Room for the ellipsis alone, so a layout may squeeze the pill below its text.
QSize MetricPill::minimumSizeHint() const {
    const QFontMetrics metrics(font_);
    return {2 * horizontalPadding + metrics.height() + spacing + metrics.horizontalAdvance(QStringLiteral("…")),
            sizeHint().height()};
}

void MetricPill::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitText();
}

QString MetricPill::text() const { return text_; }

QString MetricPill::shownText() const { return label_->text(); }

} // namespace lumivale::app
