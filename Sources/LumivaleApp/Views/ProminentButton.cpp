#include "LumivaleApp/Views/ProminentButton.h"

#include "LumivaleApp/Views/Contrast.h"
#include "LumivaleApp/Views/PaletteFollower.h"

#include <QApplication>

namespace lumivale::app {

namespace {

// Keeps its button's style sheet in the prominent colours of the palette around the button.
class ProminentStyle final : public PaletteFollower {
public:
    explicit ProminentStyle(QPushButton* button) : PaletteFollower(button, [this] { apply(); }), button_(button) {
        apply();
    }

private:
    void apply() {
        // The button's own palette is the style sheet's: the desktop's is its parent's.
        const QWidget* parent = button_->parentWidget();
        const auto colors = prominentColors(parent ? parent->palette() : QApplication::palette(button_));
        const QString sheet =
            QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 4px; "
                           "padding: 3px 9px; }")
                .arg(colors.fill.name(), colors.text.name(), colors.edge.name());
        // A new style sheet changes the button's palette: nothing to do the second time.
        if (button_->styleSheet() != sheet) button_->setStyleSheet(sheet);
    }

    QPushButton* button_;
};

} // namespace

ProminentColors prominentColors(const QPalette& palette) {
    const QColor text = palette.color(QPalette::HighlightedText);
    const QColor window = palette.color(QPalette::Window), windowText = palette.color(QPalette::WindowText);
    const QColor away = contrastRatio(window, text) > contrastRatio(windowText, text) ? window : windowText;
    const QColor fill = shadeReaching(palette.color(QPalette::Highlight), away, text, aimedTextContrast);
    return {fill, text, shadeReaching(fill, windowText, window, visibleSymbolContrast)};
}

void makeProminent(QPushButton* button) {
    if (button->findChild<ProminentStyle*>(QString(), Qt::FindDirectChildrenOnly) == nullptr)
        new ProminentStyle(button);
}

} // namespace lumivale::app
