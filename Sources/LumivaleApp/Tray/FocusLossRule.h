// When a panel that closes on losing the focus has really lost it, on a compositor that tells the
// application nothing about other applications' windows. A keyboard leaving the panel is not enough:
// a virtual keyboard (an on-screen keyboard, an assistive tool that injects keys) comes and goes
// with its key, and the compositor takes the keyboard focus away with it while the panel stays
// the focused window. What the compositor does say is its word on the window: it reconfigures the
// window (an xdg-shell configure, which carries whether the window is the activated one) when its
// focus moves to another window, and leaves it alone for a keyboard that comes and goes.
//
// So, once the focus has settled: a window of the application's own other than the panel's
// dialogs closes the panel at once; no window of the application closes it when the compositor
// has reconfigured the panel since it last gained the focus, before or after the keyboard left
// (the two arrive in either order); else the panel stays open, and closes when the compositor's
// word comes later.
#pragma once

namespace lumivale::app {

class FocusLossRule {
public:
    // Who holds the focus once it has settled.
    enum class Holder { panel, panelsDialog, otherWindow, none };

    void gained();
    void lost();
    // The compositor reconfigured the panel's window.
    void reconfigured();
    // The focus has settled with `holder` holding it: whether the panel closes now.
    [[nodiscard]] bool closesWhenSettled(Holder holder) const;

private:
    bool away_ = false;
    bool reconfigured_ = false;
};

} // namespace lumivale::app
