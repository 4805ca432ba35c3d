#include "LumivaleAppKit/DesktopNotifications/UserNotificationNotifier.h"

namespace lumivale {

UserNotificationNotifier::UserNotificationNotifier(std::shared_ptr<DesktopNotificationBus> bus, std::string bundleID,
                                                   std::string appName)
    : bus_(std::move(bus)), bundleID_(std::move(bundleID)), appName_(std::move(appName)) {}

void UserNotificationNotifier::post(const std::string& id, const std::string& title, const std::string& body) {
    if (!bus_) return;
    DesktopNotificationRequest request{appName_, 0, title, body, bundleID_, "message-new-instant"};
    const auto key = identifier(id);
    auto& slot = (*slots_)[key];
    if (slot.inFlight) {
        slot.waiting = std::move(request);
        return;
    }
    send(bus_, slots_, key, std::move(request));
}

void UserNotificationNotifier::send(const std::shared_ptr<DesktopNotificationBus>& bus,
                                    const std::shared_ptr<Slots>& slots, const std::string& identifier,
                                    DesktopNotificationRequest request) {
    auto& slot = (*slots)[identifier];
    request.replacesID = slot.serverID;
    slot.inFlight = true;
    const std::weak_ptr<DesktopNotificationBus> weakBus = bus;
    const std::weak_ptr<Slots> weakSlots = slots;
    const bool sent = bus->send(request, [weakBus, weakSlots, identifier](std::optional<std::uint32_t> serverID) {
        const auto liveSlots = weakSlots.lock();
        if (!liveSlots) return;
        auto& answered = (*liveSlots)[identifier];
        answered.inFlight = false;
        // A failed call leaves the earlier id: the next notice still replaces that one.
        if (serverID && *serverID != 0) answered.serverID = *serverID;
        if (!answered.waiting) return;
        auto next = std::move(*answered.waiting);
        answered.waiting.reset();
        if (const auto liveBus = weakBus.lock()) send(liveBus, liveSlots, identifier, std::move(next));
    });
    if (!sent) slot.inFlight = false;
}

} // namespace lumivale
