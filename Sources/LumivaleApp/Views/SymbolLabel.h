// A system symbol in a colour beside a wrapping text in the same colour: the label form the setup
// feedback, the popover's rows and the onboarding use. The symbol is decoration; the text is what
// assistive technology reads.
#pragma once

#include <QColor>
#include <QWidget>

#include <string>

class QLabel;

namespace lumivale::app {

class SymbolLabel final : public QWidget {
    Q_OBJECT

public:
    explicit SymbolLabel(QWidget* parent = nullptr);

    // `color` invalid: the text keeps the palette's colour and only the symbol is tinted with the
    // window text colour.
    void set(const std::string& symbol, const QString& text, const QColor& symbolColor,
             const QColor& textColor = QColor());
    void setBold(bool bold);
    void setFontScale(double scale);
    QString text() const;
    QLabel* textLabel() const { return text_; }

private:
    QLabel* image_;
    QLabel* text_;
    std::string symbol_;
    QColor symbolColor_;
};

} // namespace lumivale::app
