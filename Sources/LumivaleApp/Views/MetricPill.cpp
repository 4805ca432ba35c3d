#include "LumivaleApp/Views/MetricPill.h"
#include "LumivaleApp/Views/RoundedFill.h"
#include "LumivaleApp/Views/TextStyle.h"

#include "LumivaleApp/Views/SymbolIcons.h"

#include <QHBoxLayout>
#include <QLabel>

namespace lumivale::app {

MetricPill::MetricPill(std::string symbol, QString text, QColor tint, QString accessibility, QWidget* parent)
    : QWidget(parent), image_(new QLabel(this)), label_(new QLabel(this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 5, 8, 5);
    row->setSpacing(4);
    row->addStretch();
    row->addWidget(image_);
    row->addWidget(label_);
    row->addStretch();
    scaleFont(label_, 0.85);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    update(std::move(symbol), std::move(text), std::move(tint), std::move(accessibility));
}

void MetricPill::update(std::string symbol, QString text, QColor tint, QString accessibility) {
    const int side = label_->fontMetrics().height();
    image_->setPixmap(SymbolIcons::icon(symbol, tint).pixmap(side, side));
    label_->setText(text);
    setAccessibleName(accessibility);
    image_->setAccessibleName(accessibility);
    label_->setAccessibleName(accessibility);
}

QString MetricPill::text() const { return label_->text(); }

void MetricPill::paintEvent(QPaintEvent*) {
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    paintRoundedFill(this, box, box.height() / 2, palette().color(QPalette::Mid), 0.6 * 0.35);
}

} // namespace lumivale::app
