// When a popup beside the tray icon holds the pointer and keyboard it needs to close by itself, and
// what the icon's menu entry does meanwhile.
#include "LumivaleApp/Tray/PopupGrabRule.h"

#include <gtest/gtest.h>

#include <string>

namespace lumivale::app {
namespace {

TEST(PopupGrabRule, WithoutTheGrabItAsksAgainAndTheEntryClosesIt) {
    using Entry = PopupGrabRule::Entry;
    // Events: s shown with the grab, S shown without it, a asked again and granted, A asked again
    // and refused, h hidden.
    const struct {
        const char* events;
        bool asksAgain;
        Entry entry;
    } cases[] = {
        {"", false, Entry::show},                                // nothing shown: the entry opens it
        {"s", false, Entry::show},                               // an ordinary popup closes on a click elsewhere
        {"S", true, Entry::close},                               // opened from GNOME's overview
        {"SA", true, Entry::close},                              // the overview still open
        {"SAa", false, Entry::show},                             // the overview closed: a popup as any other
        {"Sah", false, Entry::show},                             // closed: the next opening asks anew
        {"SahS", true, Entry::close},                            // ... and may be refused again
        {"sh", false, Entry::show},   {"a", false, Entry::show}, // a late answer for a popup that is no longer shown
    };
    for (const auto& [events, asksAgain, entry] : cases) {
        PopupGrabRule rule;
        for (const char event : std::string(events)) {
            if (event == 's' || event == 'S') rule.shown(event == 's');
            if (event == 'a' || event == 'A') rule.granted(event == 'a');
            if (event == 'h') rule.hidden();
        }
        EXPECT_EQ(rule.asksAgain(), asksAgain) << events;
        EXPECT_EQ(rule.entryChosen(), entry) << events;
    }
}

} // namespace
} // namespace lumivale::app
