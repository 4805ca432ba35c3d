// The named colours on the desktops' palettes: every text reads and every symbol stands out from
// the window, light or dark, and the bright tints stay for symbols wherever they stand out.
#include "DesktopPalettes.h"

#include "LumivaleApp/Views/Contrast.h"
#include "LumivaleApp/Views/NamedColors.h"

#include <gtest/gtest.h>

namespace lumivale::app {
namespace {

TEST(NamedColors, EveryTextReadsAndEverySymbolStandsOutOnLightAndDarkWindows) {
    const QPalette light = QApplication::palette();
    const struct {
        const char* name;
        QPalette palette;
    } schemes[] = {{"light", light},
                   {"Breeze", testing::paletteOf(testing::breeze, light)},
                   {"Breeze Dark", testing::paletteOf(testing::breezeDark, light)},
                   {"Adwaita-dark", testing::paletteOf(testing::adwaitaDark, light)}};
    const NamedColor colors[] = {NamedColor::primary, NamedColor::secondary, NamedColor::blue, NamedColor::green,
                                 NamedColor::orange,  NamedColor::yellow,    NamedColor::red};
    for (const auto& [name, palette] : schemes) {
        const QColor window = palette.color(QPalette::Window);
        for (const auto color : colors) {
            EXPECT_GE(contrastRatio(textColor(color, palette), window), readableTextContrast) << name << int(color);
            EXPECT_GE(contrastRatio(symbolColor(color, palette), window), visibleSymbolContrast) << name << int(color);
        }
        // The secondary text is set apart from the primary one.
        EXPECT_LT(contrastRatio(textColor(NamedColor::secondary, palette), window),
                  contrastRatio(textColor(NamedColor::primary, palette), window) * 0.6)
            << name;
    }
    // On a dark window the bright tints stand out as they are.
    const QPalette dark = schemes[2].palette;
    EXPECT_EQ(symbolColor(NamedColor::orange, dark), QColor(0xff, 0x9f, 0x0a));
    EXPECT_EQ(symbolColor(NamedColor::green, dark), QColor(0x28, 0xa7, 0x45));
}

// Where nothing on the way reaches the contrast, the far end is the best there is.
TEST(NamedColors, AShadeStopsAtTheTextColourWhereNothingReads) {
    const QColor grey(0x80, 0x80, 0x80);
    EXPECT_EQ(shadeReaching(Qt::white, grey, QColor(0xa0, 0xa0, 0xa0), readableTextContrast), grey);
    EXPECT_EQ(shadeReaching(Qt::black, grey, Qt::white, readableTextContrast), QColor(Qt::black));
}

} // namespace
} // namespace lumivale::app
