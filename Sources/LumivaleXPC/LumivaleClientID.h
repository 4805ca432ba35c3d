// Lease client identifiers: the application holds its lease as "app", the command-line tool as
// "cli.<pid>" so that several tool processes never share one lease.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lumivale::LumivaleClientID {

inline constexpr std::string_view app = "app";

// "cli.4711"; a negative process identifier keeps its minus sign.
std::string cli(std::int32_t pid);

} // namespace lumivale::LumivaleClientID
