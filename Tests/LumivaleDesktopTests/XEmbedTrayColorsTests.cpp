#include "LumivaleDesktop/XEmbedTrayColors.h"
#include "Support/QtTestSupport.h"
#include "Support/VirtualDisplay.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace lumivale {
namespace {

using testing::processEventsUntil;

TEST(XEmbedTrayColors, TheForegroundIsTheFirstOfTheFourColours) {
    EXPECT_EQ(XEmbedTrayColors::foregroundOf({0xffff, 0x8080, 0, 0xffff, 0, 0, 0, 0, 0, 0, 0, 0}),
              QColor::fromRgba64(0xffff, 0x8080, 0));
    EXPECT_EQ(XEmbedTrayColors::foregroundOf({0x1234, 0x5678}), std::nullopt);
    EXPECT_EQ(XEmbedTrayColors::foregroundOf({0x1ffff, 0, 0}), QColor::fromRgba64(0xffff, 0, 0)); // out of range
}

#ifdef LUMIVALE_XVFB
// A tray manager as an XEmbed tray makes itself: a window that owns the tray selection, publishes
// its colours and announces itself on the root window.
class FakeTray {
public:
    FakeTray(xcb_connection_t* connection, xcb_window_t root) : connection_(connection), root_(root) {
        window_ = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, root_, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
    }
    void setForeground(std::uint16_t r, std::uint16_t g, std::uint16_t b) {
        const std::uint32_t colors[12] = {r, g, b, 0xffff, 0, 0, 0xffff, 0xffff, 0, 0, 0xffff, 0};
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, atom("_NET_SYSTEM_TRAY_COLORS"),
                            XCB_ATOM_CARDINAL, 32, 12, colors);
        xcb_flush(connection_);
    }
    void takeOver() {
        const auto selection = atom("_NET_SYSTEM_TRAY_S0");
        xcb_set_selection_owner(connection_, window_, selection, XCB_CURRENT_TIME);
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = root_;
        message.type = atom("MANAGER");
        message.data.data32[0] = XCB_CURRENT_TIME;
        message.data.data32[1] = selection;
        message.data.data32[2] = window_;
        xcb_send_event(connection_, 0, root_, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char*>(&message));
        xcb_flush(connection_);
    }
    void destroy() {
        xcb_destroy_window(connection_, window_);
        xcb_flush(connection_);
    }

private:
    xcb_atom_t atom(const char* name) {
        auto* reply = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, std::uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t{XCB_NONE};
        std::free(reply);
        return value;
    }

    xcb_connection_t* connection_;
    xcb_window_t root_;
    xcb_window_t window_;
};
#endif

TEST(XEmbedTrayColors, FollowsTheTraysColoursAndTheTrayThatTakesOver) {
#ifndef LUMIVALE_XVFB
    GTEST_SKIP() << "Xvfb not found";
#else
    testing::application();
    testing::VirtualDisplay display(LUMIVALE_XVFB);
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    auto* connection = xcb_connect(display.name().c_str(), nullptr);
    ASSERT_EQ(xcb_connection_has_error(connection), 0);
    const auto root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;

    FakeTray first(connection, root);
    first.setForeground(0xeeee, 0xeeee, 0xeeee);
    first.takeOver();
    std::vector<std::optional<QColor>> heard;
    XEmbedTrayColors colors([&](std::optional<QColor> foreground) { heard.push_back(foreground); },
                            display.name().c_str());
    ASSERT_TRUE(colors.isConnected());
    EXPECT_EQ(colors.foreground(), QColor::fromRgba64(0xeeee, 0xeeee, 0xeeee)); // read at once
    EXPECT_TRUE(heard.empty());

    first.setForeground(0x1111, 0x1111, 0x1111); // the desktop switched to a light panel
    ASSERT_TRUE(processEventsUntil([&] { return !heard.empty(); }));
    EXPECT_EQ(heard.back(), QColor::fromRgba64(0x1111, 0x1111, 0x1111));

    FakeTray second(connection, root); // another tray, which publishes no colours
    second.takeOver();
    ASSERT_TRUE(processEventsUntil([&] { return heard.size() > 1; }));
    EXPECT_EQ(heard.back(), std::nullopt);
    second.setForeground(0xffff, 0xffff, 0xffff);
    ASSERT_TRUE(processEventsUntil([&] { return heard.size() > 2; }));
    EXPECT_EQ(heard.back(), QColor::fromRgba64(0xffff, 0xffff, 0xffff));

    second.destroy(); // no tray at all
    ASSERT_TRUE(processEventsUntil([&] { return heard.size() > 3; }));
    EXPECT_EQ(heard.back(), std::nullopt);
    xcb_disconnect(connection);
#endif
}

TEST(XEmbedTrayColors, WithoutAnXServerItKnowsNothing) {
    XEmbedTrayColors colors([](std::optional<QColor>) {}, ":9999");
    EXPECT_FALSE(colors.isConnected());
    EXPECT_EQ(colors.foreground(), std::nullopt);
}

} // namespace
} // namespace lumivale
