// A button's symbol in a text colour of the button's palette, drawn again whenever that palette
// changes: a window built before the desktop's palette arrived ends as one built after.
#pragma once

#include <QPalette>

#include <string_view>

class QAbstractButton;

namespace lumivale::app {

// Sets the button's icon to `symbol` in its palette's `role`; a later call changes the symbol.
void setButtonSymbol(QAbstractButton* button, std::string_view symbol, QPalette::ColorRole role = QPalette::ButtonText);

} // namespace lumivale::app
