// The global hot key on an X11 session: a passive grab of the key on the root window, in every
// state of Caps Lock and Num Lock, over the X connection Qt already holds. The presses arrive as
// native events of Qt's loop.
#pragma once

#include "LumivaleAppKit/HotKey/HotKeyBackend.h"
#include "LumivaleAppKit/HotKey/KeyGrabRules.h"

#include <QAbstractNativeEventFilter>

#include <xcb/xcb.h>

#include <memory>
#include <utility>
#include <vector>

namespace lumivale {

class XcbHotKeyBackend final : public HotKeyBackend, private QAbstractNativeEventFilter {
public:
    XcbHotKeyBackend(xcb_connection_t* connection, xcb_window_t root);
    ~XcbHotKeyBackend() override;
    // Qt's X connection; null unless the application runs on the xcb platform.
    static std::shared_ptr<XcbHotKeyBackend> fromApplication();

    bool grab(const KeyCombination& combination, std::function<void()> pressed) override;
    void release() override;
    std::string name() const override { return "X11"; }

private:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
    std::vector<xcb_keycode_t> keycodesFor(std::uint32_t keysym) const;
    std::uint16_t numLockMask() const;

    xcb_connection_t* connection_;
    xcb_window_t root_;
    std::vector<std::pair<xcb_keycode_t, std::uint16_t>> grabs_;
    std::vector<xcb_keycode_t> keycodes_;
    std::uint16_t modifiers_ = 0;
    std::uint16_t numLock_ = 0;
    std::function<void()> pressed_;
    KeyGrabRules::RepeatFilter repeats_;
    bool filtering_ = false;
};

} // namespace lumivale
