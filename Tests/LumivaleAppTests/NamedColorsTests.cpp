// The named colours on the desktops' palettes: every text reads and every symbol stands out from
// the window, light or dark, and the bright tints stay for symbols wherever they stand out.
#include "DesktopPalettes.h"

#include "LumivaleApp/Views/Contrast.h"
#include "LumivaleApp/Views/NamedColors.h"
#include "LumivaleApp/Views/ProminentButton.h"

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
// The prominent button keeps the desktop's highlighted text and moves the highlight away from it
// only as far as the text needs: darker under Breeze's light blue, the highlight as it is where the
// text reads on it already. Its edge stands out from the window, the fill's own colour where the
// fill does, lighter round Adwaita-dark's deep blue on its dark window.
TEST(NamedColors, TheProminentButtonsTextReadsOnItsFill) {
    const QPalette light = QApplication::palette();
    const struct {
        const char* name;
        QPalette palette;
        QColor fill;
    } schemes[] = {{"light (Fusion)", light, QColor(0x29, 0x78, 0xaa)},
                   {"Breeze", testing::paletteOf(testing::breeze, light), QColor(0x33, 0x79, 0x9e)},
                   {"Breeze Dark", testing::paletteOf(testing::breezeDark, light), QColor(0x31, 0x77, 0x9b)},
                   {"Adwaita-dark", testing::paletteOf(testing::adwaitaDark, light), QColor(0x15, 0x53, 0x9e)}};
    for (const auto& [name, palette, fill] : schemes) {
        const auto colors = prominentColors(palette);
        EXPECT_EQ(colors.text, palette.color(QPalette::HighlightedText)) << name;
        EXPECT_EQ(colors.fill.name().toStdString(), fill.name().toStdString()) << name;
        EXPECT_GE(contrastRatio(colors.text, colors.fill), readableTextContrast) << name;
        const QColor window = palette.color(QPalette::Window);
        EXPECT_GE(contrastRatio(colors.edge, window), visibleSymbolContrast) << name;
        if (contrastRatio(colors.fill, window) >= visibleSymbolContrast) {
            EXPECT_EQ(colors.edge, colors.fill) << name;
        }
    }
}

TEST(NamedColors, AShadeStopsAtTheTextColourWhereNothingReads) {
    const QColor grey(0x80, 0x80, 0x80);
    EXPECT_EQ(shadeReaching(Qt::white, grey, QColor(0xa0, 0xa0, 0xa0), readableTextContrast), grey);
    EXPECT_EQ(shadeReaching(Qt::black, grey, Qt::white, readableTextContrast), QColor(Qt::black));
}

} // namespace
} // namespace lumivale::app
