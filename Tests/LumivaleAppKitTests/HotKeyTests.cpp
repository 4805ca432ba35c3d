#include "LumivaleAppKit/HotKey/GlobalHotKey.h"
#include "LumivaleAppKit/HotKey/KeyGrabRules.h"

#include <gtest/gtest.h>

namespace lumivale {
namespace {

class FakeBackend final : public HotKeyBackend {
public:
    bool grab(const KeyCombination& combination, std::function<void()> pressed) override {
        grabbed = combination;
        if (taken) return false;
        pressed_ = std::move(pressed);
        return true;
    }
    void release() override {
        ++releases;
        pressed_ = nullptr;
    }
    std::string name() const override { return "fake"; }
    void press() {
        if (pressed_) pressed_();
    }
    // A press that the desktop had already queued when the key was released.
    std::function<void()> keepCallback() const { return pressed_; }

    bool taken = false;
    std::optional<KeyCombination> grabbed;
    int releases = 0;

private:
    std::function<void()> pressed_;
};

TEST(GlobalHotKey, RegistersAltSuperLAndCallsTheActionOncePerPress) {
    auto backend = std::make_shared<FakeBackend>();
    int presses = 0;
    GlobalHotKey hotKey(backend, [&] { ++presses; });
    EXPECT_TRUE(hotKey.isRegistered());
    EXPECT_EQ(backend->grabbed, (KeyCombination{0x6c, 0x08 | 0x40}));
    backend->press();
    backend->press();
    EXPECT_EQ(presses, 2);

    const auto late = backend->keepCallback();
    hotKey.unregister();
    hotKey.unregister();
    EXPECT_EQ(backend->releases, 1);
    EXPECT_FALSE(hotKey.isRegistered());
    late();
    EXPECT_EQ(presses, 2);
}

TEST(GlobalHotKey, ATakenCombinationOrNoBackendIsNoHotKeyAndNoFailure) {
    auto backend = std::make_shared<FakeBackend>();
    backend->taken = true;
    {
        GlobalHotKey taken(backend, [] {});
        EXPECT_EQ(taken.state(), GlobalHotKey::State::taken);
        EXPECT_FALSE(taken.isRegistered());
    }
    EXPECT_EQ(backend->releases, 0); // nothing was held
    GlobalHotKey none(nullptr, [] {});
    EXPECT_EQ(none.state(), GlobalHotKey::State::unsupported);
    none.unregister();
}

TEST(GlobalHotKey, DiscardingItGivesTheCombinationBack) {
    auto backend = std::make_shared<FakeBackend>();
    {
        GlobalHotKey hotKey(backend, [] {});
    }
    EXPECT_EQ(backend->releases, 1);
}

TEST(KeyGrabRules, GrabsEveryLockState) {
    using V = std::vector<std::uint16_t>;
    EXPECT_EQ(KeyGrabRules::lockVariants(0x48, 0x10), (V{0x48, 0x4a, 0x58, 0x5a}));
    EXPECT_EQ(KeyGrabRules::lockVariants(0x48, 0), (V{0x48, 0x4a}));
    EXPECT_EQ(KeyGrabRules::lockVariants(0x48, 0x40), (V{0x48, 0x4a})); // Num Lock on Mod4 with Super
}

TEST(KeyGrabRules, MatchesWhateverTheLocksAre) {
    const std::pair<std::uint16_t, bool> cases[] = {
        {0x48, true},  {0x4a, true},  {0x58, true},  {0x5a, true}, {0x148, true}, // a pointer button held
        {0x40, false}, {0x49, false}, {0x4c, false},                              // Alt missing; Shift; Control
    };
    for (const auto& [state, expected] : cases)
        EXPECT_EQ(KeyGrabRules::matches(state, 0x48, 0x10), expected) << std::hex << state;
}

TEST(KeyGrabRules, AutoRepeatIsNoNewPress) {
    KeyGrabRules::RepeatFilter filter;
    EXPECT_TRUE(filter.pressed(100));
    filter.released(150);
    EXPECT_FALSE(filter.pressed(150)); // held: release and press at the same instant
    filter.released(180);
    EXPECT_TRUE(filter.pressed(400)); // a real second press
}

} // namespace
} // namespace lumivale
