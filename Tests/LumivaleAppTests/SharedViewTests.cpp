/*
 * Checks the app's small shared widgets, styles and text helpers by comparing what they return
 * and, where something is drawn, by reading pixels back from rendered images. Time comes from a
 * manual timer service that a test advances itself, so the two seconds of a copy confirmation pass
 * without waiting. The theme tests change process-wide Qt state: two classes install a temporary
 * icon theme when built and put the earlier one back when destroyed. Such an object has to exist
 * before an icon is asked for and outlive each look at it.
 */
#include "LumivaleApp/Views/BuildInfo.h"
#include "LumivaleApp/Views/CommandBox.h"
#include "LumivaleApp/Views/Contrast.h"
#include "LumivaleApp/Views/CopyFeedback.h"
#include "LumivaleApp/Views/HelperInstall.h"
#include "LumivaleApp/Views/MenuBarTime.h"
#include "LumivaleApp/Views/MetricPill.h"
#include "LumivaleApp/Views/StatusStyle.h"
#include "LumivaleApp/Views/SymbolIcons.h"
#include "LumivaleApp/Views/SymbolImage.h"
#include "LumivaleApp/Views/Symbols.h"

#include "Platform/Timers/ManualTimerService.h"

#include "DesktopPalettes.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

namespace lumivale::app {
namespace {

TEST(MetricPill, ALongTextShrinksThenEndsInAnEllipsis) {
    const QString text = QStringLiteral("Plugged in, still discharging");
    QWidget row; // a child takes its new size at once
    MetricPill& pill = *new MetricPill("powerplug.fill", text, NamedColor::green, text, &row);
    const auto* label = pill.findChildren<QLabel*>().back();
    row.show();
    pill.resize(pill.sizeHint());
    EXPECT_EQ(pill.shownText(), text);
    const double normal = label->font().pointSizeF();

    // Multiplying before dividing matters in integers: a hint of 200 becomes 1800 / 10 = 180,
    // while 9 / 10 alone would be 0.
    pill.resize(pill.sizeHint().width() * 9 / 10, pill.height()); // shrinking the text is enough
    EXPECT_EQ(pill.shownText(), text);
    EXPECT_LT(label->font().pointSizeF(), normal);
    // The text may shrink to four fifths of its normal size, 10 pt to 8 pt for example; the 0.01
    // absorbs floating-point rounding.
    EXPECT_GE(label->font().pointSizeF(), normal * 0.8 - 0.01);

    // So narrow that the smallest size does not fit either: the font stays at its lower limit and
    // the text is cut instead.
    pill.resize(pill.minimumSizeHint().width() + 30, pill.height());
    EXPECT_TRUE(pill.shownText().endsWith(QChar(0x2026))) << pill.shownText().toStdString();
    EXPECT_NEAR(label->font().pointSizeF(), normal * 0.8, 0.06);
    EXPECT_LE(label->fontMetrics().horizontalAdvance(pill.shownText()), pill.width());
    // The cut affects only what is painted; the full text stays available to callers and to screen
    // readers.
    EXPECT_EQ(pill.text(), text);
    EXPECT_EQ(pill.accessibleName(), text);
}

// A pill's symbol as drawn stands out from the pill by 3:1 at its strongest pixel. The thermometers'
// strokes are thinner than a pixel at the text's height, so none is covered whole: in a colour that
// only just reaches 3:1, the temperature's thermometer showed 2.71:1 on Breeze's light pill.
TEST(MetricPill, ItsSymbolAsDrawnStandsOutFromThePill) {
    for (const auto* scheme : {&testing::breeze, &testing::breezeDark}) {
        const testing::ApplicationPalette palette(testing::paletteOf(*scheme, QApplication::palette()));
        for (const auto& [symbol, tint] :
             {std::pair{"thermometer.low", NamedColor::green}, std::pair{"thermometer.medium", NamedColor::yellow},
              std::pair{"thermometer.high", NamedColor::orange}, std::pair{"powerplug.fill", NamedColor::green}}) {
            QWidget row;
            row.setAutoFillBackground(true);
            auto* pill = new MetricPill(symbol, QStringLiteral("Normal"), tint, QString(), &row);
            row.show();
            pill->resize(pill->sizeHint());
            const auto* image = pill->findChild<SymbolImage*>();
            ASSERT_NE(image, nullptr);
            // The whole row is rendered, so the symbol is blended onto the pill. Its box is
            // relative to its parent and has to be mapped to the row before it can index this
            // image.
            const QImage drawn = row.grab().toImage();
            const QRect box(image->mapTo(&row, QPoint(0, 0)), image->size());
            // Two pixels left of the symbol, at half its height, lies the pill's bare fill, the
            // colour the symbol has to stand out from.
            const QColor fill = drawn.pixelColor(box.left() - 2, box.center().y());
            // A ratio of 1 means two equal colours, the lowest possible, so a symbol that draws
            // nothing ends at 1 and fails.
            double strongest = 1;
            for (int y = box.top(); y <= box.bottom(); ++y)
                for (int x = box.left(); x <= box.right(); ++x)
                    strongest = std::max(strongest, contrastRatio(drawn.pixelColor(x, y), fill));
            EXPECT_GE(strongest, visibleSymbolContrast)
                << scheme->name << ", " << symbol << " on " << fill.name().toStdString();
        }
    }
}

TEST(StatusStyle, NormalEndsLookIdleAndSafetyEndsLookStopped) {
    const auto idle = StatusStyle::of(StatusKind::idle);
    // The outer parentheses are needed because the macro would otherwise split its arguments at
    // the commas inside the braces.
    EXPECT_EQ(idle, (StatusStyle{"laptopcomputer", "moon.zzz.fill", NamedColor::secondary, "status.idle"}));
    for (const auto& reason : {SessionEndReason::userStopped(), SessionEndReason::timerElapsed(),
                               SessionEndReason::autoIdle(), SessionEndReason::commandFinished(3)})
        EXPECT_EQ(StatusStyle::of(StatusKind::ended, reason), idle) << reason.id();
    const StatusStyle stopped{"laptopcomputer.trianglebadge.exclamationmark", "shield.lefthalf.filled", NamedColor::red,
                              "status.stopped"};
    for (const auto& reason :
         {SessionEndReason::batteryFloor(7), SessionEndReason::thermal(ThermalLevel::critical),
          SessionEndReason::error("x"), SessionEndReason::maxDurationReached(), SessionEndReason::batteryUnknown(),
          SessionEndReason::lowPowerMode(), SessionEndReason::unplugged(), SessionEndReason::helperLost()})
        EXPECT_EQ(StatusStyle::of(StatusKind::ended, reason), stopped) << reason.id();
    EXPECT_EQ(StatusStyle::of(StatusKind::armed).tint, NamedColor::blue);
    EXPECT_EQ(StatusStyle::of(StatusKind::holding).menuBarSymbol, "cup.and.heat.waves.fill");
    EXPECT_EQ(StatusStyle::of(StatusKind::helperMissing).headerSymbol, "exclamationmark.shield.fill");
}

// Seconds are rounded up to whole minutes before hours are split off: 3601 s gives 61 minutes,
// shown as 1:01, and 60.5 s gives 0:02. A countdown thus reads 0:00 only once nothing is left.
// Hours are neither padded nor capped, and negative or NaN input reads 0:00.
TEST(MenuBarTime, RoundsMinutesUpAndShowsHoursColonMinutes) {
    const struct {
        double seconds;
        const char* text;
    } cases[] = {{0, "0:00"},
                 {1, "0:01"},
                 {59.9, "0:01"},
                 {60, "0:01"},
                 {60.5, "0:02"},
                 {3599, "1:00"},
                 {3600, "1:00"},
                 {3601, "1:01"},
                 {36000, "10:00"},
                 {-5, "0:00"},
                 {360000, "100:00"},
                 {std::nan(""), "0:00"},
                 {-std::numeric_limits<double>::infinity(), "0:00"}};
    for (const auto& c : cases) EXPECT_EQ(MenuBarTime::format(c.seconds), c.text) << c.seconds;
    // Converting positive infinity to an integer is undefined in C++, so it is a case of its own;
    // the test asks only that some text comes back.
    EXPECT_FALSE(MenuBarTime::format(std::numeric_limits<double>::infinity()).empty());
}

// The level goes to the nearest quarter, so the steps lie at 12.5, 37.5, 62.5 and 87.5: 37 still
// shows 25 and 38 shows 50. An unknown or negative level shows the empty battery, but while
// charging the level is not consulted at all.
TEST(Symbols, BatterySymbolByLevelWithChargingFirst) {
    const struct {
        std::optional<std::int64_t> percent;
        const char* symbol;
    } cases[] = {{12, "battery.0percent"},  {13, "battery.25percent"},  {37, "battery.25percent"},
                 {38, "battery.50percent"}, {62, "battery.50percent"},  {63, "battery.75percent"},
                 {87, "battery.75percent"}, {88, "battery.100percent"}, {std::nullopt, "battery.0percent"},
                 {-4, "battery.0percent"}};
    for (const auto& c : cases) EXPECT_EQ(Symbols::battery(c.percent, false), c.symbol);
    EXPECT_EQ(Symbols::battery(std::nullopt, true), "battery.100percent.bolt");
    EXPECT_EQ(Symbols::battery(5, true), "battery.100percent.bolt");
}

TEST(HelperInstall, QuotesEveryWordThatAShellWouldReadAsMoreThanItself) {
    // A word of characters without meaning to a shell stays bare; other words go into single
    // quotes, where a shell expands nothing. A single quote cannot be escaped inside them, so it
    // closes the quotes, adds an escaped quote and opens them again: it's becomes 'it'\''s'. The
    // empty word needs '' or it would vanish from the command.
    const struct {
        const char* word;
        const char* quoted;
    } cases[] = {
        {"/usr/libexec/lumivale-helper", "/usr/libexec/lumivale-helper"},
        {"a_b@c+f:g,h.i/j-k", "a_b@c+f:g,h.i/j-k"},
        {"a_b@c%d+e=f:g,h.i/j-k", "'a_b@c%d+e=f:g,h.i/j-k'"},
        {"-rf", "'-rf'"},
        {"/home/a b/helper", "'/home/a b/helper'"},
        {"/tmp/it's", "'/tmp/it'\\''s'"},
        {"a;rm -rf ~", "'a;rm -rf ~'"},
        {"a&b", "'a&b'"},
        {"a|b", "'a|b'"},
        {"`id`", "'`id`'"},
        {"$HOME", "'$HOME'"},
        {"$(id)", "'$(id)'"},
        {"*", "'*'"},
        {"tab\there", "'tab\there'"},
        {"new\nline", "'new\nline'"},
        {"\"q\"", "'\"q\"'"},
        {"back\\slash", "'back\\slash'"},
        {"~/x", "'~/x'"},
        {"", "''"},
    };
    for (const auto& c : cases) EXPECT_EQ(HelperInstall::quote(c.word), c.quoted) << c.word;
}

// Each path is quoted by itself, so one with a space still reaches sudo as a single argument. With
// no files given, the fixed command for the build tree is returned unchanged.
TEST(HelperInstall, InstallCommandQuotesBothPathsOrNamesTheBuildTreeScripts) {
    EXPECT_EQ(HelperInstall::installCommand(std::nullopt), HelperInstall::buildTreeCommand);
    EXPECT_EQ(HelperInstall::installCommand(HelperInstall::InstallFiles{"/opt/My Apps/lumivale/install-dev-helper.sh",
                                                                        "/opt/My Apps/lumivale/lumivale-helper"}),
              "sudo '/opt/My Apps/lumivale/install-dev-helper.sh' '/opt/My Apps/lumivale/lumivale-helper'");
    EXPECT_EQ(HelperInstall::installCommand(HelperInstall::InstallFiles{"/usr/share/x/install.sh", "/usr/libexec/h"}),
              "sudo /usr/share/x/install.sh /usr/libexec/h");
}

TEST(BuildInfo, FallsBackToTheProductVersionAndDev) {
    EXPECT_EQ(BuildInfo{}.shortVersionOrDefault(), "1.0.1");
    EXPECT_EQ(BuildInfo{}.buildNumberOrDefault(), "dev");
    EXPECT_EQ((BuildInfo{"2.1", "77"}.shortVersionOrDefault()), "2.1");
    EXPECT_EQ((BuildInfo{"2.1", "77"}.buildNumberOrDefault()), "77");
    EXPECT_FALSE(BuildInfo::current().shortVersionOrDefault().empty());
}

TEST(CopyFeedback, ShowsCopiedForTwoSecondsFromTheFirstOfQuickPresses) {
    timers::ManualTimerService timers;
    int changes = 0;
    CopyFeedback feedback(timers, [&] { ++changes; });
    EXPECT_FALSE(feedback.copied());
    feedback.pressed();
    EXPECT_TRUE(feedback.copied());
    timers.advance(1);
    feedback.pressed(); // the earlier reset is not cancelled
    // Brings the clock to 1.99 s; the next 0.01 reaches 2 s after the first press, where the
    // confirmation ends although the second press is only one second old.
    timers.advance(0.99);
    EXPECT_TRUE(feedback.copied());
    timers.advance(0.01);
    EXPECT_FALSE(feedback.copied());
    timers.advance(1);
    EXPECT_FALSE(feedback.copied());
    EXPECT_EQ(changes, 2);
}

TEST(CopyFeedback, GoingAwayCancelsItsResets) {
    timers::ManualTimerService timers;
    {
        // The timer service outlives the feedback object, so a reset left in it would later call
        // into a destroyed object. The empty callback shows that pressed() works without a
        // listener.
        CopyFeedback feedback(timers, {});
        feedback.pressed();
    }
    EXPECT_EQ(timers.scheduledCount(), 0u);
}

TEST(CommandBox, CopyPutsTheCommandVerbatimOnTheClipboard) {
    timers::ManualTimerService timers;
    CommandBox box("sudo '/a b/install.sh' /h", {"Copy", "Copied", "Copy command"}, timers);
    box.copy();
    EXPECT_TRUE(box.copied());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString("sudo '/a b/install.sh' /h"));
    timers.advance(2);
    EXPECT_FALSE(box.copied());
}

TEST(SymbolIcons, EverySymbolOfTheTableAndOfTheStatusStylesHasItsOwnDrawing) {
    std::vector<std::string> symbols;
    for (const auto& entry : SymbolIcons::table()) symbols.emplace_back(entry.symbol);
    for (const auto kind : {StatusKind::idle, StatusKind::armed, StatusKind::holding, StatusKind::helperMissing}) {
        symbols.push_back(StatusStyle::of(kind).menuBarSymbol);
        symbols.push_back(StatusStyle::of(kind).headerSymbol);
    }
    // The loop leaves out the ended status, whose style depends on the reason; normal ends share
    // the idle style, so one safety end supplies the remaining pair.
    const auto stopped = StatusStyle::of(StatusKind::ended, SessionEndReason::helperLost());
    symbols.push_back(stopped.menuBarSymbol);
    symbols.push_back(stopped.headerSymbol);
    for (const auto& symbol : symbols) {
        const QImage image = SymbolIcons::render(symbol, 32, Qt::red);
        ASSERT_FALSE(image.isNull()) << symbol;
        // Counts the pixels more than half opaque out of 1024, since an image that is not null
        // could still be fully transparent.
        int covered = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                if (qAlpha(image.pixel(x, y)) > 128) ++covered;
        EXPECT_GT(covered, 20) << symbol; // something is drawn
        EXPECT_FALSE(SymbolIcons::icon(symbol, Qt::black).isNull()) << symbol;
    }
    EXPECT_TRUE(SymbolIcons::render("no.such.symbol", 32, Qt::red).isNull());
}

TEST(SymbolIcons, OurDrawingComesAtTheSizeAskedAndInTheStylesDisabledLook) {
    const QIcon icon = SymbolIcons::icon("circle.fill", Qt::red); // no theme icon stands in for it
    // An odd side gives a true centre: pixel 7 has seven pixels on either side, well inside the
    // filled circle, so edge smoothing does not dilute its colour.
    const QImage normal = icon.pixmap(QSize(15, 15), QIcon::Normal).toImage();
    ASSERT_EQ(normal.size(), QSize(15, 15));
    EXPECT_EQ(QColor(normal.pixel(7, 7)), QColor(Qt::red));
    const QImage disabled = icon.pixmap(QSize(15, 15), QIcon::Disabled).toImage();
    ASSERT_EQ(disabled.size(), QSize(15, 15));
    EXPECT_NE(QColor(disabled.pixel(7, 7)), QColor(Qt::red));
    EXPECT_TRUE(SymbolIcons::icon("no.such.symbol", Qt::red).isNull());
}

// An icon theme drawn for light windows, as Breeze is: dark glyphs.
class DarkGlyphTheme {
public:
    // The current search paths and theme name are saved before anything changes, for the
    // destructor to put back.
    DarkGlyphTheme() : searchPaths_(QIcon::themeSearchPaths()), name_(QIcon::themeName()) {
        // The folder has to match the Directories entry of the index below, or Qt finds no icon in
        // it.
        QDir(folder_.path()).mkpath(QStringLiteral("dark-glyphs/status/16"));
        QFile index(folder_.filePath(QStringLiteral("dark-glyphs/index.theme")));
        index.open(QIODevice::WriteOnly);
        index.write("[Icon Theme]\nName=dark-glyphs\nDirectories=status/16\n\n[status/16]\nSize=16\nType=Fixed\n");
        index.close();
        QImage glyph(16, 16, QImage::Format_ARGB32);
        glyph.fill(Qt::transparent);
        for (int y = 3; y < 13; ++y)
            for (int x = 1; x < 15; ++x) glyph.setPixel(x, y, qRgb(0x23, 0x26, 0x29));
        glyph.save(folder_.filePath(QStringLiteral("dark-glyphs/status/16/battery-good-symbolic.png")));
        // Replaces the search paths instead of adding to them, so icons installed on the machine
        // cannot be found through them and alter the result.
        QIcon::setThemeSearchPaths({folder_.path()});
        QIcon::setThemeName(QStringLiteral("dark-glyphs"));
    }
    ~DarkGlyphTheme() {
        // The destructor's body runs before the members are destroyed, so Qt has left the
        // temporary folder by the time it is deleted.
        QIcon::setThemeSearchPaths(searchPaths_);
        QIcon::setThemeName(name_);
    }
    DarkGlyphTheme(const DarkGlyphTheme&) = delete;
    DarkGlyphTheme& operator=(const DarkGlyphTheme&) = delete;

private:
    QTemporaryDir folder_;
    QStringList searchPaths_;
    QString name_;
};

TEST(SymbolIcons, AThemesIconIsUsedOnlyWhereItStandsOutFromTheWindow) {
    const DarkGlyphTheme theme;
    const QColor dark(0x23, 0x26, 0x29), light(0xdd, 0xdd, 0xdd);
    const auto middle = [](const QIcon& icon) { return QColor(icon.pixmap(QSize(16, 16)).toImage().pixel(8, 8)); };
    {
        // On the light window the dark glyph has enough contrast, so it is used as it is and the
        // red asked for plays no part.
        const testing::ApplicationPalette palette(testing::paletteOf(testing::breeze, QApplication::palette()));
        EXPECT_EQ(middle(SymbolIcons::icon("battery.50percent", Qt::red)), dark) << "the theme's own icon";
    }
    {
        const testing::ApplicationPalette palette(testing::paletteOf(testing::breezeDark, QApplication::palette()));
        const QIcon drawn = SymbolIcons::icon("battery.50percent", light);
        // The glyph's 23 26 29 lies only three steps per channel from this window's 20 23 26
        // (hexadecimal), so it would hardly show.
        EXPECT_FALSE(SymbolIcons::standsOut(QIcon::fromTheme(QStringLiteral("battery-good-symbolic")),
                                            QColor(0x20, 0x23, 0x26)));
        const QImage image = drawn.pixmap(QSize(16, 16)).toImage();
        int ours = 0, theirs = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                if (qAlpha(image.pixel(x, y)) < 255) continue;
                const QColor pixel(image.pixel(x, y));
                ours += pixel == light;
                theirs += pixel == dark;
            }
        EXPECT_GT(ours, 0) << "our drawing in the colour asked for";
        EXPECT_EQ(theirs, 0);
    }
}

// A theme with full-colour icons under every name of the table, as Breeze has for its application
// icons (preferences-system, utilities-terminal), and two-colour ones under the symbolic names, as
// Breeze draws a warning's mark in red: a glyph of one colour with a mark of another.
class FullColourTheme {
public:
    FullColourTheme() : searchPaths_(QIcon::themeSearchPaths()), name_(QIcon::themeName()) {
        QDir(folder_.path()).mkpath(QStringLiteral("full-colour/apps/16"));
        QFile index(folder_.filePath(QStringLiteral("full-colour/index.theme")));
        index.open(QIODevice::WriteOnly);
        // The scalable range of 8 to 64 lets this one folder serve both sizes tested, 16 and 22,
        // though its pictures are 16 wide.
        index.write("[Icon Theme]\nName=full-colour\nDirectories=apps/16\n\n[apps/16]\nSize=16\nType=Scalable\n"
                    "MinSize=8\nMaxSize=64\n");
        index.close();
        // Columns 2 to 7 are blue and 8 to 13 dark, so a picture used unchanged shows two colours.
        QImage picture(16, 16, QImage::Format_ARGB32);
        picture.fill(Qt::transparent);
        for (int y = 2; y < 14; ++y)
            for (int x = 2; x < 14; ++x)
                picture.setPixel(x, y, x < 8 ? qRgb(0x35, 0x93, 0xe6) : qRgb(0x23, 0x26, 0x29));
        for (const auto& entry : SymbolIcons::table()) {
            if (!entry.themeName) continue;
            QString name = QString::fromUtf8(entry.themeName->data(), qsizetype(entry.themeName->size()));
            picture.save(folder_.filePath(QStringLiteral("full-colour/apps/16/%1.png").arg(name)));
            // The name without its ending is planted too, because Qt's theme lookup can fall back
            // to a shorter name when a dashed one is missing.
            name.remove(QStringLiteral("-symbolic"));
            picture.save(folder_.filePath(QStringLiteral("full-colour/apps/16/%1.png").arg(name)));
        }
        QIcon::setThemeSearchPaths({folder_.path()});
        QIcon::setThemeName(QStringLiteral("full-colour"));
    }
    ~FullColourTheme() {
        QIcon::setThemeSearchPaths(searchPaths_);
        QIcon::setThemeName(name_);
    }
    FullColourTheme(const FullColourTheme&) = delete;
    FullColourTheme& operator=(const FullColourTheme&) = delete;

private:
    QTemporaryDir folder_;
    QStringList searchPaths_;
    QString name_;
};

// The colours an icon draws with, each pixel that is at least half covered counted once.
std::set<QRgb> coloursOf(const QIcon& icon, int side) {
    const QImage image = icon.pixmap(QSize(side, side)).toImage().convertToFormat(QImage::Format_ARGB32);
    std::set<QRgb> colours;
    // Loops over the image's real size, as Qt may return a smaller pixmap than asked for. Alpha is
    // set to full on inserting, so one colour at several strengths counts once: 0x80000000 and
    // 0xff000000 are both stored as 0xff000000.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) >= 128) colours.insert(image.pixel(x, y) | 0xff000000u);
    return colours;
}

TEST(SymbolIcons, EverySymbolComesInOneColourWhateverTheThemeDrawsUnderItsNames) {
    for (const auto& entry : SymbolIcons::table()) {
        if (entry.themeName) {
            EXPECT_TRUE(entry.themeName->ends_with("-symbolic")) << *entry.themeName;
        }
    }
    const FullColourTheme theme;
    const testing::ApplicationPalette palette(testing::paletteOf(testing::breeze, QApplication::palette()));
    for (const auto& entry : SymbolIcons::table())
        for (const int side : {16, 22}) {
            const auto colours = coloursOf(SymbolIcons::icon(entry.symbol, Qt::black), side);
            // The set has to be exactly black: a second colour fails, and so does an icon with
            // nothing drawn, whose set is empty.
            EXPECT_EQ(colours, std::set<QRgb>{qRgb(0, 0, 0)}) << entry.symbol << " at " << side << " px";
        }
}

} // namespace
} // namespace lumivale::app
