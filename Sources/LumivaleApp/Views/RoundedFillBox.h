// A box on a translucent rounded fill (a banner, a pill, a command's box). What is written inside
// sits on the fill, not on the window: the box gives its children the fill over the window as their
// window colour, so that their texts and symbols are derived against what really is behind them,
// and it follows the palette around it.
#pragma once

#include "LumivaleApp/Views/DeferredRefresh.h"
#include "LumivaleApp/Views/RoundedFill.h"

#include <QPalette>
#include <QWidget>

#include <functional>

namespace lumivale::app {

class RoundedFillBox : public QWidget {
    Q_OBJECT

public:
    // The fill's colour from the palette around the box.
    using Fill = std::function<QColor(const QPalette&)>;
    static constexpr qreal pillRadius = -1; // half the box's height

    RoundedFillBox(Fill fill, qreal opacity, qreal radius, QWidget* parent = nullptr);

    void setFill(Fill fill);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QPalette surrounding() const;
    void follow();

    Fill fill_;
    qreal opacity_;
    qreal radius_;
    DeferredRefresh settled_{this, [this] { follow(); }};
};

} // namespace lumivale::app
