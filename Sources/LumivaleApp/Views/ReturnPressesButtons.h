// Return and Enter press the focused button of a window, as Space does. Qt's buttons take only Space
// outside a dialog (where Return goes to its default button), so a keyboard user who tabbed to
// "History" in the popover or to "Install" in Settings and pressed Return, as the desktop's own
// popups and windows take it, saw nothing happen.
#pragma once

#include <QWidget>

namespace lumivale::app {

// From now on, a Return or Enter that the focused button of `root` leaves unused clicks it. Keys that
// a control uses itself (a field's Return, the duration presets' own keys) stay with it.
void pressButtonsOnReturn(QWidget& root);

} // namespace lumivale::app
