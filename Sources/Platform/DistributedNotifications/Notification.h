// One notification of the user's session channel: a name and, optionally, a JSON object of user info.
// On the wire each notification is one datagram holding one compact JSON object.
#pragma once

#include "Platform/JSONCoding/JSONRecord.h"

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace lumivale::notifications {

// Larger datagrams are neither sent nor accepted.
inline constexpr std::size_t maxDatagramSize = 64 * 1024;
// The user info of every notification we send is flat; a datagram nesting deeper is refused while
// parsing, before its value is copied.
inline constexpr int maxDatagramDepth = 16;

struct Notification {
    std::string name;
    std::optional<json::Value> userInfo; // always a JSON object when present
    // Set by the receiver only: the process that sent it, as the kernel names it. Never sent.
    std::optional<pid_t> senderPID;

    friend bool operator==(const Notification&, const Notification&) = default;
};

// {"name": ..., "userInfo": {...}}; throws json::EncodingError (text that is not UTF-8).
std::string encodeDatagram(const Notification& notification);
// Absent unless the bytes are one JSON object with a text "name" and, when present and not null, an
// object "userInfo", nested at most maxDatagramDepth levels.
std::optional<Notification> decodeDatagram(std::string_view bytes);

} // namespace lumivale::notifications
