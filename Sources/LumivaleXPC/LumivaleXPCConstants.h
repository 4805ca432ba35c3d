// Names derived from the bundle identifier that both programs and their installation agree on, and
// the emergency-floor limits of the helper protocol.
#pragma once

#include "LumivaleCore/ClosedRange.h"

#include <cstdint>
#include <string>

namespace lumivale {

namespace LumivaleXPCConstants {

// Each text is derived from the bundle identifier once, on first use.
const std::string& helperLabel();     // "<bundle id>.helper": service unit, service name and log subsystem
const std::string& machServiceName(); // the helper's service name; equal to helperLabel()
const std::string& appBundleID();     // the application's signing identifier: the bundle identifier
const std::string& cliIdentifier();   // the command-line tool's signing identifier: "<bundle id>.cli"
const std::string& helperUnitName();  // "<helper label>.service": the helper's systemd unit

// Battery percentages the helper accepts as its emergency floor.
inline constexpr ClosedRange<std::int64_t> emergencyFloorRange{3, 20};
inline constexpr std::int64_t defaultEmergencyFloorPercent = 8;

} // namespace LumivaleXPCConstants
} // namespace lumivale
