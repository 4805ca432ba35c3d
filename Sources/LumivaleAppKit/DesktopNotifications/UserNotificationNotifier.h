// Posts the controller's notifications to the desktop's notification server. A notification with
// the same identifier as an earlier one replaces it: the server's id of the earlier one goes with
// the new one as its replaces-id. Posting never blocks and never fails: without a bus the
// notification is dropped, and the server's answer arrives later on the main thread.
#pragma once

#include "LumivaleAppKit/DesktopNotifications/DesktopNotificationBus.h"
#include "LumivaleController/Ports/Notifier.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace lumivale {

class UserNotificationNotifier final : public Notifier {
public:
    // A null bus (no session bus) makes the notifier unavailable.
    UserNotificationNotifier(std::shared_ptr<DesktopNotificationBus> bus, std::string bundleID, std::string appName);

    bool isAvailable() const { return bus_ != nullptr; }

    // The desktop's notification servers ask for no permission; kept so that the launch sequence
    // reads as on every platform.
    void requestAuthorization() {}

    // id: "started.external", "started.hook", "warning.<case>" or "ended".
    void post(const std::string& id, const std::string& title, const std::string& body) override;

    // The identifier a notice id is known by: the bundle identifier, ".", the id.
    std::string identifier(const std::string& id) const { return bundleID_ + "." + id; }

private:
    struct Slot {
        std::uint32_t serverID = 0;
        bool inFlight = false;
        // The newest notice posted while a call was on its way; sent once the server has answered,
        // so that it replaces instead of adding a second notification.
        std::optional<DesktopNotificationRequest> waiting;
    };
    using Slots = std::map<std::string, Slot>;

    static void send(const std::shared_ptr<DesktopNotificationBus>& bus, const std::shared_ptr<Slots>& slots,
                     const std::string& identifier, DesktopNotificationRequest request);

    std::shared_ptr<DesktopNotificationBus> bus_;
    std::string bundleID_;
    std::string appName_;
    // Shared with the replies in flight, which may arrive after the notifier is gone.
    std::shared_ptr<Slots> slots_ = std::make_shared<Slots>();
};

} // namespace lumivale
