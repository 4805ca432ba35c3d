// A system symbol in a colour beside a wrapping text: the label form the setup feedback, the
// popover's rows and the onboarding use. Both colours are named and derived from the palette the
// label has, again whenever it changes. The symbol is decoration; the text is what assistive
// technology reads.
#pragma once

#include "LumivaleApp/Views/StatusStyle.h"

#include <QWidget>

#include <string>

class QLabel;

namespace lumivale::app {
class SymbolImage;
}

namespace lumivale::app {

class SymbolLabel final : public QWidget {
    Q_OBJECT

public:
    explicit SymbolLabel(QWidget* parent = nullptr);

    void set(const std::string& symbol, const QString& text, NamedColor symbolColor,
             NamedColor textColor = NamedColor::primary);
    void setBold(bool bold);
    void setFontScale(double scale);
    QString text() const;
    QLabel* textLabel() const { return text_; }

private:
    SymbolImage* image_;
    QLabel* text_;
};

} // namespace lumivale::app
