// When a popup beside the tray icon can close the usual way. A popup closes on a click elsewhere and
// on Escape only while it holds the pointer and the keyboard, which the X server gives it when it maps
// unless another client holds them: GNOME Shell does while its Activities overview is open (the
// session starts in it), so a popup opened from there maps behind the overview without them, and
// the click and the key that should close it go to the shell, also after the overview has closed.
//
// So a shown popup without the grab asks for it again until it has it (the shell lets go when the
// overview closes); until then the icon's menu entry, which opens the popup, closes it instead,
// as a second click on the icon does on every host.
#pragma once

namespace lumivale::app {

class PopupGrabRule {
public:
    // What choosing the icon's menu entry does to the panel.
    enum class Entry { show, close };

    // The popup mapped; `granted`: it holds the pointer and the keyboard.
    void shown(bool granted);
    // The answer to asking again.
    void granted(bool granted);
    void hidden();

    // Whether to ask for the grab again: the popup shows without it.
    [[nodiscard]] bool asksAgain() const;
    [[nodiscard]] Entry entryChosen() const;

private:
    bool shown_ = false;
    bool granted_ = false;
};

} // namespace lumivale::app
