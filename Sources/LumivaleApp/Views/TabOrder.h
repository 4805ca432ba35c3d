// The keyboard's order through a view follows what the user sees: the widgets in the order their
// layouts place them, top to bottom and leading to trailing, whenever they were created, also on
// the scrolling pages within it. Views that
// add buttons later (a helper offer that appears) call it again after each change.
#pragma once

#include <QWidget>

namespace lumivale::app {

void orderTabsByLayout(QWidget* root);

} // namespace lumivale::app
