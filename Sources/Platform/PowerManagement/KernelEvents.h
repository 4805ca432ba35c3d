// The kernel's own notifications that concern power: uevents of the power-supply class (a charger
// plugged in, a battery's charge or status changing) and the lid switch of an input device.
#pragma once

#include "Platform/PowerManagement/PowerEvent.h"

#include <linux/input.h>

#include <optional>
#include <string_view>

namespace lumivale {

// A kernel uevent datagram ("ACTION@DEVPATH" and NUL-separated KEY=VALUE fields); an event only
// for SUBSYSTEM=power_supply.
std::optional<PowerEvent> powerEventFromUevent(std::string_view datagram);

bool isLidSwitchEvent(const input_event& event);

} // namespace lumivale
