/*
 * Converts a URL and its recorded process chain to a notification's user info and back. The limits
 * are enforced on decoding, which is all or nothing: one bad record rejects the whole message, URL
 * included, instead of yielding a shortened chain. The sender's process ID stays out of the JSON
 * and is taken from the notification's own field on receipt.
 */
#include "LumivaleApp/URLIntake/ForwardedURL.h"

#include "LumivaleIntegrations/AppChannelListener.h"
#include "LumivaleXPC/LumivaleBuildConfig.h"
#include "Platform/DistributedNotifications/Notification.h"

#include <algorithm>
#include <limits>

namespace lumivale::app {

namespace {

std::optional<RecordedProcess> decodeProcess(const json::Value& value) {
    if (!value.is_object()) return std::nullopt;
    const auto pid = value.find("pid");
    const auto start = value.find("start");
    const auto name = value.find("name");
    const auto exe = value.find("exe");
    // The start time must be unsigned, so a negative number is refused here instead of wrapping to
    // a huge tick count.
    if (pid == value.end() || !pid->is_number_integer() || start == value.end() || !start->is_number_unsigned() ||
        name == value.end() || !name->is_string())
        return std::nullopt;
    // Read in 64 bits so that the range check comes before the narrowing: 4294967297 cast straight
    // to a 32-bit `pid_t` would become 1.
    const auto id = pid->get<std::int64_t>();
    if (id < 1 || id > std::numeric_limits<pid_t>::max()) return std::nullopt;
    RecordedProcess process{static_cast<pid_t>(id), start->get<std::uint64_t>(), name->get<std::string>(), {}};
    // Sizes count bytes, not characters: 64 pass, 65 fail.
    if (process.name.size() > RecordedProcess::maxNameBytes) return std::nullopt;
    if (exe != value.end()) {
        if (!exe->is_string()) return std::nullopt;
        process.executablePath = exe->get<std::string>();
        if (process.executablePath->size() > RecordedProcess::maxPathBytes) return std::nullopt;
    }
    return process;
}

} // namespace

std::string openURLNotificationName() { return LumivaleBuildConfig::bundleID() + ".openURL"; }

std::string activateNotificationName() { return LumivaleBuildConfig::bundleID() + ".activate"; }

notifications::Notification encodeForwardedURL(const ForwardedURL& forwarded) {
    json::Value chain = json::Value::array();
    for (const auto& process : forwarded.chain) {
        json::Value record{
            {"pid", static_cast<std::int64_t>(process.pid)}, {"start", process.startTime}, {"name", process.name}};
        // An unknown path is left out, not sent as an empty string, so it decodes to an absent
        // value again.
        if (process.executablePath) record["exe"] = *process.executablePath;
        chain.push_back(std::move(record));
    }
    return {openURLNotificationName(), json::Value{{"url", forwarded.url}, {"chain", std::move(chain)}}, std::nullopt};
}

std::optional<ForwardedURL> decodeForwardedURL(const notifications::Notification& notification) {
    if (notification.name != openURLNotificationName() || !notification.userInfo) return std::nullopt;
    const auto& info = *notification.userInfo;
    const auto url = info.find("url");
    if (url == info.end() || !url->is_string()) return std::nullopt;
    ForwardedURL forwarded{url->get<std::string>(), {}, notification.senderPID};
    if (!AppChannelListener::isAcceptableCommandURL(forwarded.url)) return std::nullopt;
    const auto chain = info.find("chain");
    // A missing chain is valid and leaves the list empty; a malformed one is not.
    if (chain == info.end()) return forwarded;
    if (!chain->is_array() || chain->size() > ForwardedURL::maxChain) return std::nullopt;
    for (const auto& value : *chain) {
        auto process = decodeProcess(value);
        if (!process) return std::nullopt;
        const auto samePID = [&](const RecordedProcess& other) { return other.pid == process->pid; };
        // Ancestry lookups go by process ID and stop at the first match, so a repeated ID would
        // hide the later record.
        if (std::any_of(forwarded.chain.begin(), forwarded.chain.end(), samePID)) return std::nullopt;
        forwarded.chain.push_back(std::move(*process));
    }
    return forwarded;
}

} // namespace lumivale::app
