// The controls of every kind the views use, in the palettes of the desktops, light and dark: each
// stands out from the window by 3:1, checked and not, focused and not; the focus and a button's
// being on show; and where the desktop's style draws an edge that reads, it is left as it is.
#include "ControlEdgeCheck.h"
#include "DesktopPalettes.h"

#include "LumivaleApp/Views/ReadableControlsStyle.h"
#include "LumivaleApp/Views/SchemePalette.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStyleFactory>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace lumivale::app {
namespace {

// One of each control, the two-state ones twice: off and on; the push button also as a default one.
struct Gallery {
    QWidget window;
    QToolButton* pickedKey = nullptr;
    QToolButton* otherKey = nullptr;
    std::vector<QWidget*> focusable;

    Gallery() {
        auto* grid = new QGridLayout(&window);
        const auto add = [&](QWidget* control, int row, int column) {
            grid->addWidget(control, row, column);
            if (control->focusPolicy() != Qt::NoFocus) focusable.push_back(control);
        };
        auto* checked = new QCheckBox("Notifications");
        checked->setChecked(true);
        add(new QCheckBox("Start at login"), 0, 0);
        add(checked, 0, 1);
        auto* chosen = new QRadioButton("Until stopped");
        chosen->setChecked(true);
        add(new QRadioButton("For a time"), 1, 0);
        add(chosen, 1, 1);
        add(new QLineEdit, 2, 0);
        add(new QPushButton("Add"), 2, 1);
        // A default button, which the style draws in the highlight focused or not.
        auto* proceed = new QPushButton("Continue");
        proceed->setDefault(true);
        add(proceed, 2, 2);
        auto* combo = new QComboBox;
        combo->addItem("8 hours");
        add(combo, 3, 0);
        auto* slider = new QSlider(Qt::Horizontal);
        slider->setRange(5, 50);
        slider->setValue(20);
        add(slider, 3, 1);
        for (auto** key : {&pickedKey, &otherKey}) {
            *key = new QToolButton;
            (*key)->setText("1 h");
            (*key)->setCheckable(true);
            (*key)->setFocusPolicy(Qt::StrongFocus);
        }
        pickedKey->setChecked(true);
        add(pickedKey, 4, 0);
        add(otherKey, 4, 1);
        auto* list = new QListWidget;
        list->addItem("cargo");
        list->setFixedHeight(48);
        add(list, 5, 0);
        window.resize(420, 260);
        window.show();
        testing::settleLayouts();
    }
};

struct Scheme {
    const char* name;
    QPalette palette;
};

std::vector<Scheme> schemes() {
    const QPalette light = QApplication::palette();
    return {{"Fusion light", light},
            {"Breeze", testing::paletteOf(testing::breeze, light)},
            {"Breeze Dark", testing::paletteOf(testing::breezeDark, light)},
            {"Adwaita-dark", testing::paletteOf(testing::adwaitaDark, light)},
            {"GNOME's dark", gnomeDarkPalette()}};
}

TEST(ReadableControlsStyle, EveryControlStandsOutCheckedOrNotFocusedOrNot) {
    for (const auto& [name, palette] : schemes()) {
        const testing::ApplicationPalette scheme(palette);
        Gallery gallery;
        const auto faint = testing::controlEdgeFaults(gallery.window);
        EXPECT_TRUE(faint.empty()) << name << ":" << testing::listed(faint);
        // The keyboard moves the focus, as a Tab does, from nowhere.
        gallery.window.setFocus();
        gallery.window.setAttribute(Qt::WA_KeyboardFocusChange);
        for (QWidget* control : gallery.focusable) {
            const QImage unfocused = control->grab().toImage();
            control->setFocus(Qt::TabFocusReason);
            testing::settleLayouts();
            const QImage drawn = gallery.window.grab().toImage();
            const auto faintFocused = testing::controlEdgeFaults(gallery.window, control);
            EXPECT_TRUE(faintFocused.empty()) << name << ":" << testing::listed(faintFocused);
            const QColor behind =
                testing::ringBehind(drawn, control->rect().translated(control->mapTo(&gallery.window, QPoint())));
            EXPECT_TRUE(testing::changeShows(unfocused, control->grab().toImage(), behind, testing::focusBox(*control)))
                << name << ", no focus shows on " << testing::describe(control);
        }
        gallery.window.setFocus();
        testing::settleLayouts();
        // The picked key differs from the other one, the same but for being on, where it is seen.
        const QImage drawn = gallery.window.grab().toImage();
        const QColor behind = testing::ringBehind(
            drawn, gallery.otherKey->rect().translated(gallery.otherKey->mapTo(&gallery.window, QPoint())));
        EXPECT_TRUE(testing::changeShows(gallery.otherKey->grab().toImage(), gallery.pickedKey->grab().toImage(),
                                         behind, gallery.pickedKey->rect()))
            << name << ": the picked key looks like the others";
    }
}

// A style of a desktop that draws its check boxes with round corners and an edge in the text colour,
// which reads.
class StrongEdges final : public QProxyStyle {
public:
    StrongEdges() : QProxyStyle(QStyleFactory::create("Fusion")) {}
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        if (element != PE_IndicatorCheckBox) return QProxyStyle::drawPrimitive(element, option, painter, widget);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(option->palette.color(QPalette::WindowText));
        painter->setBrush(option->palette.base());
        painter->drawRoundedRect(QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        painter->restore();
    }
};

TEST(ReadableControlsStyle, AnEdgeTheDesktopsStyleDrawsReadableStaysAsItIs) {
    const QImage ownStyle = [] {
        StrongEdges desktop;
        QCheckBox box("Start at login");
        box.setStyle(&desktop);
        box.resize(box.sizeHint());
        return box.grab().toImage();
    }();
    ReadableControlsStyle readable(new StrongEdges);
    QCheckBox box("Start at login");
    box.setStyle(&readable);
    box.resize(box.sizeHint());
    EXPECT_EQ(box.grab().toImage(), ownStyle);
}

} // namespace
} // namespace lumivale::app
