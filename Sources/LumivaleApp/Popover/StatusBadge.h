// The popover header's badge: the status symbol in its tint on a circle of the tint at 18 %. While
// the status holds and motion is allowed the symbol pulses; the animation runs only while the badge
// is on screen.
#pragma once

#include "LumivaleApp/Views/StatusStyle.h"

#include <QWidget>

#include <string>

class QVariantAnimation;

namespace lumivale::app {

class StatusBadge final : public QWidget {
    Q_OBJECT

public:
    explicit StatusBadge(QWidget* parent = nullptr);

    void set(const std::string& symbol, NamedColor tint, bool pulses);
    bool isPulsing() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateAnimation();

    std::string symbol_;
    NamedColor tint_ = NamedColor::secondary;
    bool pulses_ = false;
    double opacity_ = 1.0;
    QVariantAnimation* pulse_;
};

} // namespace lumivale::app
