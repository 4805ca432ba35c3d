#include "LumivaleDesktop/XcbHotKeyBackend.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <algorithm>
#include <cstdlib>

namespace lumivale {

namespace {

constexpr std::uint32_t keysymNumLock = 0xff7f;

template <class T> using Reply = std::unique_ptr<T, decltype(&std::free)>;
template <class T> Reply<T> owned(T* reply) { return Reply<T>(reply, &std::free); }

} // namespace

XcbHotKeyBackend::XcbHotKeyBackend(xcb_connection_t* connection, xcb_window_t root)
    : connection_(connection), root_(root) {}

XcbHotKeyBackend::~XcbHotKeyBackend() { release(); }

std::shared_ptr<XcbHotKeyBackend> XcbHotKeyBackend::fromApplication() {
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (application == nullptr) return nullptr;
    auto* x11 = application->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr) return nullptr;
    auto* connection = x11->connection();
    const auto screen = xcb_setup_roots_iterator(xcb_get_setup(connection));
    if (screen.rem == 0) return nullptr;
    return std::make_shared<XcbHotKeyBackend>(connection, screen.data->root);
}

std::vector<xcb_keycode_t> XcbHotKeyBackend::keycodesFor(std::uint32_t keysym) const {
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    const auto count = static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1);
    auto reply = owned(xcb_get_keyboard_mapping_reply(
        connection_, xcb_get_keyboard_mapping(connection_, setup->min_keycode, count), nullptr));
    std::vector<xcb_keycode_t> keycodes;
    if (!reply) return keycodes;
    const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(reply.get());
    const int perKeycode = reply->keysyms_per_keycode;
    for (int code = 0; code < count; ++code)
        for (int level = 0; level < perKeycode; ++level)
            if (keysyms[code * perKeycode + level] == keysym) {
                keycodes.push_back(static_cast<xcb_keycode_t>(setup->min_keycode + code));
                break;
            }
    return keycodes;
}

std::uint16_t XcbHotKeyBackend::numLockMask() const {
    const auto numLockCodes = keycodesFor(keysymNumLock);
    auto reply = owned(xcb_get_modifier_mapping_reply(connection_, xcb_get_modifier_mapping(connection_), nullptr));
    if (!reply || numLockCodes.empty()) return 0;
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply.get());
    const int perModifier = reply->keycodes_per_modifier;
    for (int modifier = 0; modifier < 8; ++modifier)
        for (int i = 0; i < perModifier; ++i)
            if (std::find(numLockCodes.begin(), numLockCodes.end(), codes[modifier * perModifier + i]) !=
                numLockCodes.end())
                return static_cast<std::uint16_t>(1u << modifier);
    return 0;
}

bool XcbHotKeyBackend::grab(const KeyCombination& combination, std::function<void()> pressed) {
    release();
    keycodes_ = keycodesFor(combination.keysym);
    if (keycodes_.empty()) return false;
    modifiers_ = combination.modifiers;
    numLock_ = numLockMask();
    std::vector<xcb_void_cookie_t> cookies;
    for (const auto keycode : keycodes_)
        for (const auto state : KeyGrabRules::lockVariants(modifiers_, numLock_)) {
            cookies.push_back(
                xcb_grab_key_checked(connection_, 1, root_, state, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
            grabs_.emplace_back(keycode, state);
        }
    bool refused = false;
    for (const auto cookie : cookies)
        if (auto error = owned(xcb_request_check(connection_, cookie))) refused = true; // BadAccess: taken
    if (refused) {
        release();
        return false;
    }
    pressed_ = std::move(pressed);
    QCoreApplication::instance()->installNativeEventFilter(this);
    filtering_ = true;
    return true;
}

void XcbHotKeyBackend::release() {
    if (filtering_ && QCoreApplication::instance() != nullptr)
        QCoreApplication::instance()->removeNativeEventFilter(this);
    filtering_ = false;
    pressed_ = nullptr;
    for (const auto& [keycode, state] : grabs_) xcb_ungrab_key(connection_, keycode, root_, state);
    if (!grabs_.empty()) xcb_flush(connection_);
    grabs_.clear();
}

bool XcbHotKeyBackend::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t" || !pressed_) return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const auto type = event->response_type & ~0x80;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) return false;
    const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
    if (key->event != root_ || std::find(keycodes_.begin(), keycodes_.end(), key->detail) == keycodes_.end() ||
        !KeyGrabRules::matches(key->state, modifiers_, numLock_))
        return false;
    if (type == XCB_KEY_RELEASE) {
        repeats_.released(key->time);
        return true;
    }
    if (repeats_.pressed(key->time)) {
        // The action may release the grab; keep the callback alive while it runs.
        const auto action = pressed_;
        action();
    }
    return true;
}

} // namespace lumivale
