// The prominent button of a row ("Install", "Repair"): filled with the desktop's highlight colour and
// written in its highlighted-text colour, as the desktop marks what is selected. Desktops pick the
// pair for large selections, not for a button's small text (Breeze's white on its light blue is
// 2.49:1), so the fill is moved away from the text only as far as the text needs to read on it.
#pragma once

#include <QColor>
#include <QPalette>
#include <QPushButton>

namespace lumivale::app {

struct ProminentColors {
    QColor fill;
    QColor text;
    QColor edge;
    bool operator==(const ProminentColors&) const = default;
};

// From the palette's Highlight and HighlightedText: the text as it is, the fill the first shade on
// the way from the highlight towards the window colour or the window's text colour, whichever is
// further from the text, that the text reads on (aiming at the derived texts' 4.8:1). The edge is
// the fill where the fill stands out from the window by 3:1, else the first shade of it towards the
// window's text that does (a dark blue on a dark window, as Adwaita-dark's, is 1.6:1).
ProminentColors prominentColors(const QPalette& palette);

// Draws `button` in the prominent colours of the palette around it (its parent's), and again
// whenever that palette changes or the button moves to another parent.
void makeProminent(QPushButton* button);

} // namespace lumivale::app
