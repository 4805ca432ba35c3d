// Whether this build may look for newer versions, and where. Distributions update the installed
// package themselves, so the application only checks a configured feed and tells the user that a
// newer version exists; it never installs anything. A build carries the feed URL and the public key
// as build settings (LUMIVALE_UPDATE_FEED_URL, LUMIVALE_UPDATE_PUBLIC_KEY) whose defaults are
// placeholders: such a build, and every development build, makes no update checks.
#pragma once

#include "LumivaleAppKit/Updates/UpdateConfiguration.h"
#include "Platform/JSONCoding/JSONRecord.h"

#include <optional>
#include <string_view>

namespace lumivale::UpdatePolicy {

// The keys of the build's information dictionary that hold the two values.
inline constexpr std::string_view feedURLKey = "LumivaleUpdateFeedURL";
inline constexpr std::string_view publicKeyKey = "LumivaleUpdatePublicKey";

// What an unconfigured build carries instead of a key.
inline constexpr std::string_view publicKeyPlaceholder = "LUMIVALE_UPDATE_PUBLIC_KEY_PLACEHOLDER";
// The host of an unconfigured feed: under .invalid, a top-level domain that never resolves.
inline constexpr std::string_view placeholderHost = "updates.lumivale.invalid";

// The configuration when every rule passes: not a development build; the feed a text that parses as
// a URL with the scheme exactly "https" and a non-empty host that does not end with the placeholder
// host; the key a text that is neither empty nor the placeholder (taken as read, blanks kept).
std::optional<UpdateConfiguration> configuration(const json::Value& info, bool devBuild);

// The information dictionary of this build: the two build settings under their keys.
json::Value buildInfo();
// Whether this is a development build (LUMIVALE_DEVELOPMENT_BUILD; on for debug builds).
bool isDevelopmentBuild();

} // namespace lumivale::UpdatePolicy
