// libFuzzer target: the application channel's decoding of one datagram, as any process of the user
// could send it.
// Checks: decoding never throws; a decoded notification has a user info that is an object when
// present, and encodes to a datagram that decodes to the same notification.
#include "Platform/DistributedNotifications/Notification.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace lumivale::notifications;

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto notification = decodeDatagram(bytes);
    if (!notification) return 0;
    check(!notification->userInfo || notification->userInfo->is_object());
    std::string encoded;
    try {
        encoded = encodeDatagram(*notification);
    } catch (const lumivale::json::EncodingError&) {
        return 0; // a number beyond a double's range reads as infinity, which is never written
    }
    check(decodeDatagram(encoded) == notification);
    return 0;
}
