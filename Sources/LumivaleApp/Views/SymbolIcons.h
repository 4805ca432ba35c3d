// The system symbol names the views use, mapped to freedesktop symbolic icon-theme names, with an SVG
// of our own for every symbol (Qt resource :/icons/<symbol>.svg) so each shows on any theme or none.
#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QString>

#include <optional>
#include <string_view>
#include <vector>

namespace lumivale::app::SymbolIcons {

struct Entry {
    std::string_view symbol;
    std::optional<std::string_view> themeName; // absent where no theme icon means the same
};

// Every symbol the application draws.
const std::vector<Entry>& table();

// The resource path of a symbol's own SVG.
QString resourcePath(std::string_view symbol);

// Our own drawing of the symbol in one colour, `pixels` square; a null image for an unknown symbol.
QImage render(std::string_view symbol, int pixels, const QColor& color);

// Whether most of what a theme's icon draws stands out by 3:1 from `background`.
bool standsOut(const QIcon& themed, const QColor& background);

// The theme's icon when the current theme has it, draws it in one colour and it stands out from the
// application's window colour, else our drawing in `color`, rendered at each size when that size is
// first asked for; a null icon for an unknown symbol.
QIcon icon(std::string_view symbol, const QColor& color);

// Reads the icon theme's index (Qt keeps it) by looking up one themed symbol, so that the first view
// to show a themed symbol does not wait for it.
void preloadTheme();

} // namespace lumivale::app::SymbolIcons
