#include "LumivaleDesktop/XEmbedTrayColors.h"

#include <QSocketNotifier>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

namespace lumivale {

namespace {

template <class T> using Reply = std::unique_ptr<T, decltype(&std::free)>;
template <class T> Reply<T> owned(T* reply) { return Reply<T>(reply, &std::free); }

xcb_atom_t atom(xcb_connection_t* connection, const std::string& name) {
    auto reply = owned(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr));
    return reply ? reply->atom : XCB_NONE;
}

} // namespace

XEmbedTrayColors::XEmbedTrayColors(Changed changed, const char* display) {
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(display, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return;
    }
    connection_ = connection;
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i) xcb_screen_next(&screens);
    root_ = screens.data->root;
    selection_ = atom(connection_, "_NET_SYSTEM_TRAY_S" + std::to_string(screenNumber));
    managerMessage_ = atom(connection_, "MANAGER");
    colors_ = atom(connection_, "_NET_SYSTEM_TRAY_COLORS");
    // A new tray announces itself to the root window's structure listeners.
    const std::uint32_t rootEvents = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &rootEvents);
    notifier_ = new QSocketNotifier(xcb_get_file_descriptor(connection_), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { drain(); });
    findManager();
    xcb_flush(connection_);
    changed_ = std::move(changed); // the owner reads the first answer itself, after construction
}

XEmbedTrayColors::~XEmbedTrayColors() {
    if (connection_) xcb_disconnect(connection_);
}

std::optional<QColor> XEmbedTrayColors::foregroundOf(const std::vector<std::uint32_t>& colors) {
    if (colors.size() < 3) return std::nullopt;
    const auto channel = [](std::uint32_t value) {
        return static_cast<std::uint16_t>(std::min<std::uint32_t>(value, 0xffff));
    };
    return QColor::fromRgba64(channel(colors[0]), channel(colors[1]), channel(colors[2]));
}

void XEmbedTrayColors::findManager() {
    auto owner =
        owned(xcb_get_selection_owner_reply(connection_, xcb_get_selection_owner(connection_, selection_), nullptr));
    manager_ = owner ? owner->owner : XCB_NONE;
    if (manager_ != XCB_NONE) {
        const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, manager_, XCB_CW_EVENT_MASK, &events);
    }
    readColors();
}

void XEmbedTrayColors::readColors() {
    if (manager_ == XCB_NONE) {
        set(std::nullopt);
        return;
    }
    auto reply = owned(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, manager_, colors_, XCB_ATOM_CARDINAL, 0, 12), nullptr));
    if (!reply || reply->format != 32) {
        set(std::nullopt);
        return;
    }
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    const auto count = static_cast<std::size_t>(xcb_get_property_value_length(reply.get())) / 4;
    set(foregroundOf(std::vector<std::uint32_t>(values, values + count)));
}

void XEmbedTrayColors::drain() {
    bool reread = false, refind = false;
    while (auto event = owned(xcb_poll_for_event(connection_))) {
        switch (event->response_type & 0x7f) {
        case XCB_CLIENT_MESSAGE: {
            const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event.get());
            if (message->type == managerMessage_ && message->data.data32[1] == selection_) refind = true;
            break;
        }
        case XCB_PROPERTY_NOTIFY: {
            const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event.get());
            if (property->window == manager_ && property->atom == colors_) reread = true;
            break;
        }
        case XCB_DESTROY_NOTIFY:
            if (reinterpret_cast<const xcb_destroy_notify_event_t*>(event.get())->window == manager_) refind = true;
            break;
        default:
            break;
        }
    }
    if (xcb_connection_has_error(connection_)) {
        notifier_->setEnabled(false);
        return;
    }
    if (refind) {
        findManager();
        if (trayChanged_) trayChanged_();
    } else if (reread) readColors();
    xcb_flush(connection_);
}

void XEmbedTrayColors::set(std::optional<QColor> foreground) {
    if (foreground == foreground_) return;
    foreground_ = foreground;
    if (changed_) changed_(foreground_);
}

} // namespace lumivale
