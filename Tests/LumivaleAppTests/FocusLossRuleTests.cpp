// When the popover window has really lost the focus, from the events its window receives in the
// orders compositors send them.
#include "LumivaleApp/Tray/FocusLossRule.h"

#include <gtest/gtest.h>

#include <string>

namespace lumivale::app {
namespace {

TEST(FocusLossRule, ClosesOnlyWhenTheCompositorMovedItsFocusOrAnotherOwnWindowHoldsIt) {
    using Holder = FocusLossRule::Holder;
    // Events: g gained, l lost, r reconfigured by the compositor; then the focus settles.
    const struct {
        const char* events;
        Holder holder;
        bool closes;
    } cases[] = {
        {"gl", Holder::none, false},          // a virtual keyboard left with its key
        {"glg", Holder::panel, false},        // and came back
        {"glr", Holder::none, true},          // another application's window: the configure after the leave
        {"grl", Holder::none, true},          // ... or before it
        {"rgl", Holder::none, false},         // the configure that activated the window is no word on a later leave
        {"glrg", Holder::panel, false},       // focus back after all
        {"gl", Holder::otherWindow, true},    // another window of the application
        {"gl", Holder::panelsDialog, false},  // the panel's own dialog
        {"glr", Holder::panelsDialog, false}, // ... also once the compositor says so
    };
    for (const auto& [events, holder, closes] : cases) {
        FocusLossRule rule;
        for (const char event : std::string(events)) {
            if (event == 'g') rule.gained();
            if (event == 'l') rule.lost();
            if (event == 'r') rule.reconfigured();
        }
        EXPECT_EQ(rule.closesWhenSettled(holder), closes) << events << " " << int(holder);
    }
}

// The keyboard left first and the panel stayed open; the compositor's word comes later, when the
// user really moves to another window.
TEST(FocusLossRule, TheCompositorsLaterWordStillClosesIt) {
    FocusLossRule rule;
    rule.gained();
    rule.lost();
    ASSERT_FALSE(rule.closesWhenSettled(FocusLossRule::Holder::none));
    rule.reconfigured();
    EXPECT_TRUE(rule.closesWhenSettled(FocusLossRule::Holder::none));
}

} // namespace
} // namespace lumivale::app
