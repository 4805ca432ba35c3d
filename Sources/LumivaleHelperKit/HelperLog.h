// The helper daemon's log subsystem and categories: "daemon" (the process shell), "service" (the
// service) and "xpc" (the connection handling). Client IDs, process IDs, counts, flags, durations,
// state names and error texts are logged in the clear; lease reasons never are.
#pragma once

#include <string>
#include <string_view>

namespace lumivale::HelperLog {

// The helper's label, "<bundle id>.helper"; computed once.
const std::string& subsystem();

inline constexpr std::string_view daemonCategory = "daemon";
inline constexpr std::string_view serviceCategory = "service";
inline constexpr std::string_view xpcCategory = "xpc";

} // namespace lumivale::HelperLog
