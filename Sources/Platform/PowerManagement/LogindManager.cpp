#include "Platform/PowerManagement/LogindManager.h"
#include "Platform/SystemError/ErrnoText.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

namespace lumivale {

namespace {
BusMethod managerMethod(const char* member) {
    return BusMethod{Logind::service, Logind::managerPath, Logind::managerInterface, member};
}

BusFailure replyFailure(int r, const char* what) {
    BusFailure failure = BusFailure::from(r, nullptr);
    failure.message = std::string{"malformed "} + what + " reply: " + errnoText(-r);
    return failure;
}
} // namespace

bool InhibitorInfo::inhibits(std::string_view operation) const {
    std::string_view rest{what};
    while (!rest.empty()) {
        auto colon = rest.find(':');
        if (rest.substr(0, colon) == operation) return true;
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return false;
}

std::optional<UniqueFd> LogindManager::inhibit(const std::string& what, const std::string& who, const std::string& why,
                                               const std::string& mode, BusFailure& failure) {
    auto reply =
        bus_.call(managerMethod("Inhibit"), failure, "ssss", what.c_str(), who.c_str(), why.c_str(), mode.c_str());
    if (!reply) return std::nullopt;
    int fd = -1;
    int r = sd_bus_message_read(reply.get(), "h", &fd);
    if (r < 0) {
        failure = replyFailure(r, "Inhibit");
        return std::nullopt;
    }
    // The message owns its fd and closes it when freed; our copy must outlive it and must not
    // leak into children.
    UniqueFd lock{::fcntl(fd, F_DUPFD_CLOEXEC, 3)};
    if (!lock) {
        failure = BusFailure::from(-errno, nullptr);
        failure.message = failedTo("duplicate", "the inhibitor fd", failure.errorNumber);
        return std::nullopt;
    }
    return lock;
}

std::optional<std::vector<InhibitorInfo>> LogindManager::listInhibitors(BusFailure& failure) {
    auto reply = bus_.call(managerMethod("ListInhibitors"), failure, "");
    if (!reply) return std::nullopt;
    std::vector<InhibitorInfo> inhibitors;
    int r = sd_bus_message_enter_container(reply.get(), 'a', "(ssssuu)");
    while (r >= 0) {
        const char *what = nullptr, *who = nullptr, *why = nullptr, *mode = nullptr;
        std::uint32_t uid = 0, pid = 0;
        r = sd_bus_message_read(reply.get(), "(ssssuu)", &what, &who, &why, &mode, &uid, &pid);
        if (r <= 0) break;
        inhibitors.push_back(InhibitorInfo{what, who, why, mode, uid, pid});
    }
    if (r < 0) {
        failure = replyFailure(r, "ListInhibitors");
        return std::nullopt;
    }
    return inhibitors;
}

bool LogindManager::suspend(bool interactive, BusFailure& failure) {
    return bus_.call(managerMethod("Suspend"), failure, "b", static_cast<int>(interactive)) != nullptr;
}

std::optional<bool> LogindManager::boolProperty(const char* name, BusFailure& failure) {
    return bus_.boolProperty(managerMethod(name), failure);
}

std::optional<std::string> LogindManager::stringProperty(const char* name, BusFailure& failure) {
    return bus_.stringProperty(managerMethod(name), failure);
}

} // namespace lumivale
