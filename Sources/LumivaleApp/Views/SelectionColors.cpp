#include "LumivaleApp/Views/SelectionColors.h"

#include "LumivaleApp/Views/ProminentButton.h"

namespace lumivale::app {

QPalette withReadableSelection(QPalette palette) {
    const QColor fill = prominentColors(palette).fill;
    for (const auto group : {QPalette::Active, QPalette::Inactive}) palette.setColor(group, QPalette::Highlight, fill);
    return palette;
}

QPalette selectedRowPalette(const QPalette& viewPalette) {
    const ProminentColors colors = prominentColors(viewPalette);
    QPalette row = viewPalette;
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        row.setColor(group, QPalette::Window, colors.fill);
        row.setColor(group, QPalette::WindowText, colors.text);
        row.setColor(group, QPalette::Text, colors.text);
    }
    return row;
}

} // namespace lumivale::app
