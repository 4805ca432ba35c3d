// One descriptor watched on an event loop, removed from the loop when this handle is destroyed or
// reset, so a readiness callback never reaches an owner that has gone. The loop must outlive the
// handle (it is the thread's loop, which outlives everything watched on it). Moving hands the
// watch on. Made, reset and destroyed on the loop's thread, or before the loop runs or after it
// has stopped.
#pragma once

#include "Platform/Timers/EventLoop.h"

#include <functional>
#include <utility>

namespace lumivale::timers {

class [[nodiscard]] DescriptorWatch {
public:
    DescriptorWatch() = default;

    // Calls `onReadable` on the loop's thread while `fd` is readable, hung up or in error
    // (level-triggered).
    static DescriptorWatch readable(EventLoop& loop, int fd, std::function<void()> onReadable) {
        return DescriptorWatch(loop, loop.addReader(fd, std::move(onReadable)));
    }
    // Calls `onWritable` on the loop's thread while `fd` can take more data, is hung up or in error
    // (level-triggered). An empty watch when the loop cannot watch for writability.
    static DescriptorWatch writable(EventLoop& loop, int fd, std::function<void()> onWritable) {
        const auto id = loop.addWriter(fd, std::move(onWritable));
        return id ? DescriptorWatch(loop, *id) : DescriptorWatch();
    }

    DescriptorWatch(DescriptorWatch&& other) noexcept
        : loop_(std::exchange(other.loop_, nullptr)), id_(std::exchange(other.id_, 0)) {}
    DescriptorWatch& operator=(DescriptorWatch&& other) noexcept {
        if (this != &other) {
            reset();
            loop_ = std::exchange(other.loop_, nullptr);
            id_ = std::exchange(other.id_, 0);
        }
        return *this;
    }
    DescriptorWatch(const DescriptorWatch&) = delete;
    DescriptorWatch& operator=(const DescriptorWatch&) = delete;
    ~DescriptorWatch() { reset(); }

    // The callback is not called again once this returns, not even later in the loop's current
    // round. Harmless on an empty watch, also from inside the watch's own callback.
    void reset() noexcept {
        if (loop_) std::exchange(loop_, nullptr)->removeReader(id_);
        id_ = 0;
    }

    bool isWatching() const { return loop_ != nullptr; }

private:
    DescriptorWatch(EventLoop& loop, EventLoop::ReaderID id) : loop_(&loop), id_(id) {}

    EventLoop* loop_ = nullptr;
    EventLoop::ReaderID id_ = 0;
};

} // namespace lumivale::timers
