#include "Platform/XPC/PacketOutbox.h"

#include "Platform/XPC/SeqPacketSocket.h"

#include <cerrno>

namespace lumivale::xpc {

namespace {

bool noRoom(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == ENOBUFS; }

} // namespace

PacketOutbox::Result PacketOutbox::send(int fd, std::string packet, bool mayQueue) {
    if (queue_.empty()) {
        const int error = sendPacket(fd, packet);
        if (error == 0) return {Status::sent};
        if (!noRoom(error)) return {Status::failed, error};
    }
    if (!mayQueue || bytes_ + packet.size() > byteLimit_) return {Status::full};
    bytes_ += packet.size();
    queue_.push_back(std::move(packet));
    return {Status::queued};
}

bool PacketOutbox::hold(std::string packet) {
    if (bytes_ + packet.size() > byteLimit_) return false;
    bytes_ += packet.size();
    queue_.push_back(std::move(packet));
    return true;
}

PacketOutbox::Result PacketOutbox::flush(int fd) {
    while (!queue_.empty()) {
        const int error = sendPacket(fd, queue_.front());
        if (error != 0) return noRoom(error) ? Result{Status::queued} : Result{Status::failed, error};
        bytes_ -= queue_.front().size();
        queue_.pop_front();
    }
    return {Status::sent};
}

} // namespace lumivale::xpc
