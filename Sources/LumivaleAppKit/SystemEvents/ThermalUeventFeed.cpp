#include "LumivaleAppKit/SystemEvents/ThermalUeventFeed.h"

#include <linux/netlink.h>
#include <sys/socket.h>

#include <cerrno>

namespace lumivale {

std::optional<std::string> ThermalUeventFeed::thermalEvent(std::string_view datagram) {
    const auto header = datagram.substr(0, datagram.find('\0'));
    const auto at = header.find('@');
    // udev's re-broadcasts start with "libudev"; only the kernel's own have "ACTION@DEVPATH".
    if (at == std::string_view::npos) return std::nullopt;
    std::size_t start = header.size() + 1;
    while (start < datagram.size()) {
        const auto end = std::min(datagram.find('\0', start), datagram.size());
        if (datagram.substr(start, end - start) == "SUBSYSTEM=thermal") return std::string(header.substr(at + 1));
        start = end + 1;
    }
    return std::nullopt;
}

ThermalUeventFeed::ThermalUeventFeed(timers::EventLoop& loop) : loop_(loop) {
    UniqueFd socket{::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_KOBJECT_UEVENT)};
    if (!socket) return;
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = 1; // the kernel's broadcasts
    if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return;
    socket_ = std::move(socket);
}

ThermalUeventFeed::ThermalUeventFeed(UniqueFd socket, timers::EventLoop& loop)
    : socket_(std::move(socket)), loop_(loop) {}

void ThermalUeventFeed::start(Changed changed) {
    changed_ = std::move(changed);
    if (socket_) watch_ = timers::DescriptorWatch::readable(loop_, socket_.get(), [this] { drain(); });
}

void ThermalUeventFeed::stop() {
    watch_.reset();
    changed_ = nullptr;
}

void ThermalUeventFeed::drain() {
    char buffer[8192];
    for (;;) {
        const ssize_t length = ::recv(socket_.get(), buffer, sizeof buffer, MSG_DONTWAIT);
        if (length < 0 && errno == EINTR) continue;
        if (length < 0 && errno == ENOBUFS) {
            // The socket overflowed: a thermal event may be among the lost ones.
            if (changed_) changed_("uevents lost");
            continue;
        }
        if (length <= 0) return; // drained
        const auto device = thermalEvent(std::string_view(buffer, static_cast<std::size_t>(length)));
        if (device && changed_) changed_("uevent " + *device);
    }
}

} // namespace lumivale
