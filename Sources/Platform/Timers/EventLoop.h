// The loop a thread runs: posted work, one-shot timers and descriptor watches, all served on that
// thread. PollEventLoop implements it over poll(2) (the helper client's own thread, the worker
// thread, tests), the helper daemon over sd-event, the application over Qt's loop of its main
// thread.
//
// Descriptors are watched through DescriptorWatch (DescriptorWatch.h), which removes its watch
// when it goes; the add/remove calls below are for the loops that implement them and that handle.
//
// An sd-event implementation: addReader is sd_event_add_io with EPOLLIN, addWriter the same with
// EPOLLOUT, removeReader disables and unrefs either kind of source, and post appends to a
// mutex-guarded queue and writes an eventfd that an io source of the loop drains.
#pragma once

#include "Platform/Timers/TimerService.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace lumivale::timers {

// Its executor side (post) runs `work` on the loop's thread, and its timers fire there.
class EventLoop : public MainExecutor {
public:
    using ReaderID = std::uint64_t;

    ~EventLoop() override = default;

protected:
    friend class DescriptorWatch;

    // Calls `onReadable` on the loop's thread while `fd` is readable, hung up or in error
    // (level-triggered). Only on the loop's thread, or before the loop runs.
    virtual ReaderID addReader(int fd, std::function<void()> onReadable) = 0;
    // Calls `onWritable` on the loop's thread while `fd` can take more data, is hung up or in error
    // (level-triggered); removed with removeReader. Nothing when this loop cannot watch for
    // writability: a connection then treats a full socket as a peer that does not read.
    virtual std::optional<ReaderID> addWriter(int fd, std::function<void()> onWritable) {
        (void)fd;
        (void)onWritable;
        return std::nullopt;
    }
    // Once this returns, the reader's (or writer's) callback is not called again, not even later in
    // the same iteration; harmless from inside that callback. Only on the loop's thread, or after
    // the loop has stopped.
    virtual void removeReader(ReaderID id) = 0;
};

} // namespace lumivale::timers
