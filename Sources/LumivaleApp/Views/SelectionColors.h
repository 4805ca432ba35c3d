// What is selected in a list or a table, in colours that read: the desktop's highlight is picked for
// large selections and may be too light for its highlighted text (Qt's light blue with white, 3.1:1;
// Breeze Dark's, 2.4:1), so a view's selection is filled with the prominent shade of it, the one its
// highlighted text reads on. A row drawn by widgets of its own (a label, a symbol) takes the fill as
// its window colour and the highlighted text as its text colour while it is selected, so that every
// colour its widgets derive from their palette reads on the fill too.
#pragma once

#include <QPalette>

namespace lumivale::app {

// `palette` with its highlight (active and inactive) moved to the shade its highlighted text reads on.
QPalette withReadableSelection(QPalette palette);

// The palette of a selected row's own widgets in a view of `viewPalette`.
QPalette selectedRowPalette(const QPalette& viewPalette);

} // namespace lumivale::app
