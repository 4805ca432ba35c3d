// The calls of logind's manager object (org.freedesktop.login1.Manager) that power management
// needs: inhibitor locks, the inhibitor list, Suspend and the lid properties.
#pragma once

#include "Platform/FileDescriptor/UniqueFd.h"
#include "Platform/PowerManagement/SystemBus.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumivale {

struct InhibitorInfo {
    std::string what; // colon-separated: "sleep:idle:handle-lid-switch"
    std::string who;
    std::string why;
    std::string mode; // "block" or "delay"
    std::uint32_t uid = 0;
    std::uint32_t pid = 0;

    bool inhibits(std::string_view operation) const;
    friend bool operator==(const InhibitorInfo&, const InhibitorInfo&) = default;
};

namespace Logind {
inline constexpr const char* service = "org.freedesktop.login1";
inline constexpr const char* managerPath = "/org/freedesktop/login1";
inline constexpr const char* managerInterface = "org.freedesktop.login1.Manager";
inline constexpr const char* sessionInterface = "org.freedesktop.login1.Session";
} // namespace Logind

class LogindManager {
public:
    explicit LogindManager(SystemBus& bus) : bus_(bus) {}

    // The lock's fd, duplicated with CLOEXEC: the lock lasts until it is closed.
    std::optional<UniqueFd> inhibit(const std::string& what, const std::string& who, const std::string& why,
                                    const std::string& mode, BusFailure& failure);
    std::optional<std::vector<InhibitorInfo>> listInhibitors(BusFailure& failure);
    bool suspend(bool interactive, BusFailure& failure);
    std::optional<bool> boolProperty(const char* name, BusFailure& failure);
    std::optional<std::string> stringProperty(const char* name, BusFailure& failure);

private:
    SystemBus& bus_;
};

} // namespace lumivale
