#include "LumivaleApp/Views/RoundedFillBox.h"

#include "LumivaleApp/Views/Contrast.h"

#include <QApplication>
#include <QEvent>

namespace lumivale::app {

RoundedFillBox::RoundedFillBox(Fill fill, qreal opacity, qreal radius, QWidget* parent)
    : QWidget(parent), fill_(std::move(fill)), opacity_(opacity), radius_(radius) {
    follow();
}

void RoundedFillBox::setFill(Fill fill) {
    fill_ = std::move(fill);
    follow();
    update();
}

QPalette RoundedFillBox::surrounding() const {
    // The box's own Window is the blend; the window around it is its parent's.
    return parentWidget() ? parentWidget()->palette() : QApplication::palette(this);
}

void RoundedFillBox::follow() {
    const QPalette around = surrounding();
    const QColor fill = fill_(around);
    QPalette palette = this->palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::Window, composite(fill, opacity_, around.color(group, QPalette::Window)));
    // Setting the palette sends a change of its own: nothing to do the second time.
    if (palette == this->palette()) return;
    setPalette(palette);
}

void RoundedFillBox::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) {
        follow();
        // The desktop's new palette reaches the widgets one by one, the box's parent possibly after
        // it: once all have it, follow again.
        settled_.schedule();
    }
    QWidget::changeEvent(event);
}

void RoundedFillBox::paintEvent(QPaintEvent*) {
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    paintRoundedFill(this, box, radius_ < 0 ? box.height() / 2 : radius_, fill_(surrounding()), opacity_);
}

} // namespace lumivale::app
