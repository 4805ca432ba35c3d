// A compact reading of the popover: a tinted symbol and a short text on a capsule, spoken as one
// label. A text too long for the pill's share of the row shrinks, then ends in an ellipsis.
#pragma once

#include "LumivaleApp/Views/RoundedFillBox.h"
#include "LumivaleApp/Views/StatusStyle.h"

#include <string>

class QLabel;

namespace lumivale::app {
class SymbolImage;
}

namespace lumivale::app {

class MetricPill final : public RoundedFillBox {
    Q_OBJECT

public:
    MetricPill(std::string symbol, QString text, NamedColor tint, QString accessibility, QWidget* parent = nullptr);

    void update(std::string symbol, QString text, NamedColor tint, QString accessibility);
    // The whole text, also while the pill shows it shortened.
    QString text() const;
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int textRoom() const;
    void fitText();

    SymbolImage* image_;
    QLabel* label_;
    QFont font_;
    QString text_;
};

} // namespace lumivale::app
