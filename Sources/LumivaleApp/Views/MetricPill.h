// A compact reading of the popover: a tinted symbol and a short text on a capsule, spoken as one
// label.
#pragma once

#include <QColor>
#include <QWidget>

#include <string>

class QLabel;

namespace lumivale::app {

class MetricPill final : public QWidget {
    Q_OBJECT

public:
    MetricPill(std::string symbol, QString text, QColor tint, QString accessibility, QWidget* parent = nullptr);

    void update(std::string symbol, QString text, QColor tint, QString accessibility);
    QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* image_;
    QLabel* label_;
};

} // namespace lumivale::app
