/*
 * Recognises power-related kernel notifications: it scans a uevent datagram field by field and
 * turns a power-supply one into a PowerEvent, and it tests input events for the lid switch.
 */
#include "Platform/PowerManagement/KernelEvents.h"

#include <string>

namespace lumivale {

std::optional<PowerEvent> powerEventFromUevent(std::string_view datagram) {
    // udev's re-broadcasts start with "libudev"; we listen to the kernel alone.
    if (datagram.substr(0, 7) == "libudev") return std::nullopt;
    bool powerSupply = false;
    std::string_view name;
    std::string_view devicePath;
    std::size_t start = 0;
    while (start < datagram.size()) {
        std::size_t end = datagram.find('\0', start);
        // The last field may lack its NUL; it then runs to the end of the datagram, and start
        // moves past the size, which ends the loop.
        if (end == std::string_view::npos) end = datagram.size();
        std::string_view field = datagram.substr(start, end - start);
        if (field == "SUBSYSTEM=power_supply") powerSupply = true;
        else if (field.substr(0, 18) == "POWER_SUPPLY_NAME=") name = field.substr(18);
        else if (field.substr(0, 8) == "DEVPATH=") devicePath = field.substr(8);
        start = end + 1;
    }
    if (!powerSupply) return std::nullopt;
    // Without a name field the last path component serves: "/devices/x/power_supply/BAT0" gives
    // "uevent power_supply/BAT0".
    if (name.empty()) {
        auto slash = devicePath.find_last_of('/');
        name = slash == std::string_view::npos ? devicePath : devicePath.substr(slash + 1);
    }
    return PowerEvent{PowerEventKind::powerSourceChanged, "uevent power_supply/" + std::string{name}};
}

bool isLidSwitchEvent(const input_event& event) { return event.type == EV_SW && event.code == SW_LID; }

} // namespace lumivale
