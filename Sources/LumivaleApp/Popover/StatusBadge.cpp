/*
 * Draws a status symbol on a tinted circle and can make the symbol pulse. The owner calls set with
 * the wanted look, and the animation runs only while pulsing is wanted and the widget is visible,
 * so a hidden badge causes no repaints. Each animation step stores an opacity that the next paint
 * uses.
 */
#include "LumivaleApp/Popover/StatusBadge.h"

#include "LumivaleApp/Views/Contrast.h"
#include "LumivaleApp/Views/NamedColors.h"
#include "LumivaleApp/Views/SymbolIcons.h"

#include <QPainter>
#include <QVariantAnimation>

namespace lumivale::app {

StatusBadge::StatusBadge(QWidget* parent) : QWidget(parent), pulse_(new QVariantAnimation(this)) {
    setFixedSize(46, 46);
    pulse_->setDuration(1400);
    pulse_->setKeyValueAt(0, 1.0);
    pulse_->setKeyValueAt(0.5, 0.35);
    pulse_->setKeyValueAt(1, 1.0);
    pulse_->setLoopCount(-1);
    connect(pulse_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        opacity_ = value.toDouble();
        update();
    });
}

void StatusBadge::set(const std::string& symbol, NamedColor tint, bool pulses) {
    // The popover refreshes every second while shown; an unchanged look returns early and leaves a
    // running pulse undisturbed.
    if (symbol == symbol_ && tint == tint_ && pulses == pulses_) return;
    symbol_ = symbol;
    tint_ = tint;
    pulses_ = pulses;
    updateAnimation();
    update();
}

bool StatusBadge::isPulsing() const { return pulse_->state() == QAbstractAnimation::Running; }

void StatusBadge::updateAnimation() {
    if (pulses_ && isVisible()) {
        if (pulse_->state() != QAbstractAnimation::Running) pulse_->start();
    } else {
        pulse_->stop();
        // Stopping can catch the symbol half faded, so full opacity is restored.
        opacity_ = 1.0;
    }
}

void StatusBadge::showEvent(QShowEvent*) { updateAnimation(); }

void StatusBadge::hideEvent(QHideEvent*) { pulse_->stop(); }

void StatusBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor tint = symbolColor(tint_, palette());
    QColor fill = tint;
    fill.setAlphaF(0.18f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(rect());
    // The symbol stands out from the circle it is drawn on, not only from the window.
    const QColor symbol = symbolColor(tint_, palette().color(QPalette::WindowText),
                                      composite(tint, 0.18, palette().color(QPalette::Window)));
    const int side = 24;
    // Rendered in device pixels to stay sharp: at a ratio of 2 the image is 48 pixels, drawn into
    // 24 units.
    const QImage image = SymbolIcons::render(symbol_, int(side * devicePixelRatio()), symbol);
    // Set after the circle is drawn, so only the symbol fades.
    painter.setOpacity(opacity_);
    painter.drawImage(QRect((width() - side) / 2, (height() - side) / 2, side, side), image);
}

} // namespace lumivale::app
