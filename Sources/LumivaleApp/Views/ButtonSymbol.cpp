#include "LumivaleApp/Views/ButtonSymbol.h"

#include "LumivaleApp/Views/PaletteFollower.h"
#include "LumivaleApp/Views/SymbolIcons.h"

#include <QAbstractButton>

#include <string>

namespace lumivale::app {

namespace {

class ButtonSymbolFollower final : public PaletteFollower {
public:
    explicit ButtonSymbolFollower(QAbstractButton* button)
        : PaletteFollower(button, [this] { draw(); }), button_(button) {}

    void set(std::string_view symbol, QPalette::ColorRole role) {
        symbol_ = std::string(symbol);
        role_ = role;
        draw();
    }

private:
    void draw() {
        const QColor color = button_->palette().color(role_);
        if (symbol_ == drawnSymbol_ && color == drawnColor_) return;
        drawnSymbol_ = symbol_;
        drawnColor_ = color;
        button_->setIcon(SymbolIcons::icon(symbol_, color));
    }

    QAbstractButton* button_;
    std::string symbol_;
    QPalette::ColorRole role_ = QPalette::ButtonText;
    std::string drawnSymbol_;
    QColor drawnColor_;
};

} // namespace

void setButtonSymbol(QAbstractButton* button, std::string_view symbol, QPalette::ColorRole role) {
    for (QObject* child : button->children())
        if (auto* follower = dynamic_cast<ButtonSymbolFollower*>(child)) {
            follower->set(symbol, role);
            return;
        }
    (new ButtonSymbolFollower(button))->set(symbol, role);
}

} // namespace lumivale::app
