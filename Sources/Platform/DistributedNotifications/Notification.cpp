#include "Platform/DistributedNotifications/Notification.h"

namespace lumivale::notifications {

std::string encodeDatagram(const Notification& notification) {
    json::Value object{{"name", notification.name}};
    if (notification.userInfo) object["userInfo"] = *notification.userInfo;
    return json::writeCompact(object);
}

std::optional<Notification> decodeDatagram(std::string_view bytes) {
    json::Value object;
    try {
        object = json::parse(bytes, maxDatagramDepth);
    } catch (const json::DecodingError&) {
        return std::nullopt;
    }
    if (!object.is_object()) return std::nullopt;
    const auto name = object.find("name");
    if (name == object.end() || !name->is_string()) return std::nullopt;
    Notification notification{.name = name->get<std::string>()};
    if (const auto info = object.find("userInfo"); info != object.end() && !info->is_null()) {
        if (!info->is_object()) return std::nullopt;
        notification.userInfo = std::move(*info);
    }
    return notification;
}

} // namespace lumivale::notifications
