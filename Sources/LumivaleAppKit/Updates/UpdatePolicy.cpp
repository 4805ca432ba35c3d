#include "LumivaleAppKit/Updates/UpdatePolicy.h"

#include "LumivaleAppKit/Updates/URLText.h"

#include <algorithm>

namespace lumivale::UpdatePolicy {

namespace {

std::optional<std::string> textAt(const json::Value& info, std::string_view key) {
    if (!info.is_object()) return std::nullopt;
    const auto member = info.find(key);
    if (member == info.end() || !member->is_string()) return std::nullopt;
    return member->get<std::string>();
}

// Host names compare without regard to case, and "host." names the same host as "host".
std::string canonicalHost(std::string host) {
    std::transform(host.begin(), host.end(), host.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    if (host.ends_with('.')) host.pop_back();
    return host;
}

} // namespace

std::optional<UpdateConfiguration> configuration(const json::Value& info, bool devBuild) {
    if (devBuild) return std::nullopt;
    const auto feed = textAt(info, feedURLKey);
    if (!feed) return std::nullopt;
    const auto url = URLText::parse(*feed);
    if (!url || url->scheme != "https" || !url->host) return std::nullopt;
    const auto host = canonicalHost(*url->host);
    if (host.empty() || host.ends_with(placeholderHost)) return std::nullopt;
    const auto key = textAt(info, publicKeyKey);
    if (!key || key->empty() || *key == publicKeyPlaceholder) return std::nullopt;
    return UpdateConfiguration{*feed, *key};
}

json::Value buildInfo() {
    json::Value info = json::Value::object();
    info[std::string(feedURLKey)] = LUMIVALE_UPDATE_FEED_URL;
    info[std::string(publicKeyKey)] = LUMIVALE_UPDATE_PUBLIC_KEY;
    return info;
}

bool isDevelopmentBuild() { return LUMIVALE_DEVELOPMENT_BUILD != 0; }

} // namespace lumivale::UpdatePolicy
