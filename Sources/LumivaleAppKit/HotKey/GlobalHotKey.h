// One system-wide keyboard shortcut that calls an action, by default Alt+Super+L (the position of
// the other platform's Option-Command-L). Where the session offers no way to take a global key, or
// another program holds the combination, there is simply no hot key: the state says so, nothing
// fails.
#pragma once

#include "LumivaleAppKit/HotKey/HotKeyBackend.h"

#include <functional>
#include <memory>
#include <string_view>

namespace lumivale {

class GlobalHotKey {
public:
    enum class State {
        registered,  // presses call the action
        taken,       // the desktop refused the combination
        unsupported, // this session offers no global keys
        unregistered,
    };

    // The text shown for the default shortcut.
    static constexpr std::string_view displayString = "Alt+Super+L";

    // A null backend: unsupported.
    GlobalHotKey(std::shared_ptr<HotKeyBackend> backend, std::function<void()> action, KeyCombination combination = {});
    ~GlobalHotKey();
    GlobalHotKey(const GlobalHotKey&) = delete;
    GlobalHotKey& operator=(const GlobalHotKey&) = delete;

    bool isRegistered() const { return state_ == State::registered; }
    State state() const { return state_; }

    // Gives the combination back; later presses do nothing. Again: nothing.
    void unregister();

private:
    struct Target {
        std::function<void()> action;
        bool active = true;
    };

    std::shared_ptr<HotKeyBackend> backend_;
    std::shared_ptr<Target> target_;
    State state_;
};

} // namespace lumivale
