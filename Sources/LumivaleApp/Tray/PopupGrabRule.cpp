#include "LumivaleApp/Tray/PopupGrabRule.h"

namespace lumivale::app {

void PopupGrabRule::shown(bool granted) {
    shown_ = true;
    granted_ = granted;
}

void PopupGrabRule::granted(bool granted) {
    if (shown_) granted_ = granted_ || granted;
}

void PopupGrabRule::hidden() {
    shown_ = false;
    granted_ = false;
}

bool PopupGrabRule::asksAgain() const { return shown_ && !granted_; }

PopupGrabRule::Entry PopupGrabRule::entryChosen() const { return asksAgain() ? Entry::close : Entry::show; }

} // namespace lumivale::app
