// Where a named service listens: /run/<service name>/helper.sock. The folder belongs to root and
// only root may create the socket in it, which is what lets a client trust a root peer there.
#pragma once

#include <filesystem>
#include <string_view>

namespace lumivale::xpc {

// Throws std::invalid_argument for a name that is empty, ".", ".." or holds a '/' or NUL, which
// would point the socket elsewhere.
std::filesystem::path machServiceSocketPath(std::string_view serviceName,
                                            const std::filesystem::path& runRoot = "/run");

} // namespace lumivale::xpc
