// Packets waiting for room in a socket's send buffer, so a burst or a briefly busy peer delays
// messages instead of failing them. Bounded: past its byte limit it takes nothing more.
#pragma once

#include <cstddef>
#include <deque>
#include <string>

namespace lumivale::xpc {

class PacketOutbox {
public:
    explicit PacketOutbox(std::size_t byteLimit) : byteLimit_(byteLimit) {}

    enum class Status {
        sent,   // the packet went out (send) / everything queued went out (flush)
        queued, // waiting for room; watch the socket for writability and flush
        full,   // the peer does not take its messages and the limit is reached: nothing was queued
        failed, // the socket failed; `error` holds the errno
    };
    struct Result {
        Status status;
        int error = 0;
    };

    // Sends at once when nothing waits and the socket has room, else queues the packet (only when
    // `mayQueue`; otherwise a socket without room is `full`).
    Result send(int fd, std::string packet, bool mayQueue);
    // Queues the packet without sending it, for a socket still being connected. False, and nothing
    // queued, past the limit.
    bool hold(std::string packet);
    // Sends what waits, in order, while the socket has room.
    Result flush(int fd);

    bool empty() const { return queue_.empty(); }

private:
    std::size_t byteLimit_;
    std::size_t bytes_ = 0;
    std::deque<std::string> queue_;
};

} // namespace lumivale::xpc
