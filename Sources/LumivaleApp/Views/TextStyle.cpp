#include "LumivaleApp/Views/TextStyle.h"

#include "LumivaleApp/Views/PaletteFollower.h"

#include <QApplication>
#include <QPalette>

namespace lumivale::app {

namespace {

// Keeps a text colour role of its widget in a named colour on the palette the widget has now:
// the label's WindowText on its Window, or a field's PlaceholderText on its Base.
class TextTint final : public PaletteFollower {
public:
    TextTint(QWidget* widget, QPalette::ColorRole role, NamedColor color)
        : PaletteFollower(widget, [this] { apply(); }), widget_(widget), role_(role), color_(color) {}

    QPalette::ColorRole role() const { return role_; }

    void set(NamedColor color) {
        color_ = color;
        apply();
    }

private:
    void apply() {
        QPalette palette = widget_->palette();
        QColor text, background;
        if (role_ == QPalette::WindowText) {
            // The widget's own WindowText is ours; the text colour it derives from is its parent's.
            const QWidget* parent = widget_->parentWidget();
            text = (parent ? parent->palette() : QApplication::palette(widget_)).color(QPalette::WindowText);
            background = palette.color(QPalette::Window);
        } else {
            text = palette.color(QPalette::Text);
            background = palette.color(QPalette::Base);
        }
        const QColor tinted = textColor(color_, text, background);
        // Setting the palette sends a change of its own: nothing to do the second time.
        if (palette.color(QPalette::Active, role_) == tinted && palette.color(QPalette::Inactive, role_) == tinted)
            return;
        // A disabled text keeps the desktop's disabled colour, as every other disabled text does.
        palette.setColor(QPalette::Active, role_, tinted);
        palette.setColor(QPalette::Inactive, role_, tinted);
        widget_->setPalette(palette);
    }

    QWidget* widget_;
    QPalette::ColorRole role_;
    NamedColor color_;
};

void tint(QWidget* widget, QPalette::ColorRole role, NamedColor color) {
    for (QObject* child : widget->children()) {
        auto* tint = dynamic_cast<TextTint*>(child);
        if (tint != nullptr && tint->role() == role) {
            tint->set(color);
            return;
        }
    }
    (new TextTint(widget, role, color))->set(color);
}

} // namespace

void scaleFont(QWidget* widget, double scale, std::optional<QFont::Weight> weight) {
    QFont font = widget->font();
    font.setPointSizeF(font.pointSizeF() * scale);
    if (weight) font.setWeight(*weight);
    widget->setFont(font);
}

void setTextColor(QWidget* widget, NamedColor color) { tint(widget, QPalette::WindowText, color); }

void makePlaceholderReadable(QWidget* field) { tint(field, QPalette::PlaceholderText, NamedColor::secondary); }

QLabel* wrappingLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

void makeParagraph(QLabel* label, int width) {
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setFixedWidth(width);
    label->setMinimumHeight(label->heightForWidth(width));
}

} // namespace lumivale::app
