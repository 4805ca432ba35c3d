#include "Platform/XPC/MachServicePath.h"

#include <stdexcept>
#include <string>

namespace lumivale::xpc {

std::filesystem::path machServiceSocketPath(std::string_view serviceName, const std::filesystem::path& runRoot) {
    if (serviceName.empty() || serviceName == "." || serviceName == ".." ||
        serviceName.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos)
        throw std::invalid_argument("Invalid service name \"" + std::string(serviceName) + "\"");
    return runRoot / std::string(serviceName) / "helper.sock";
}

} // namespace lumivale::xpc
