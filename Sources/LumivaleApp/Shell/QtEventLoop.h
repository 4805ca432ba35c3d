// The helper connection's descriptors on Qt's event loop of the main thread: a reply from the
// helper wakes the main thread directly, where the controller awaits it, instead of waking a client
// thread of its own that then has to wake the main thread. Posted work and timers go to the main
// executor.
// Readiness is level-triggered, as QSocketNotifier watches it. Main thread only, except post().
#pragma once

#include "Platform/Timers/EventLoop.h"

#include <map>
#include <memory>

class QSocketNotifier;

namespace lumivale::app {

class QtEventLoop final : public timers::EventLoop {
public:
    // `main` must be the executor of the thread that makes and uses this loop, and outlive it.
    explicit QtEventLoop(timers::MainExecutor& main);
    ~QtEventLoop() override;
    QtEventLoop(const QtEventLoop&) = delete;
    QtEventLoop& operator=(const QtEventLoop&) = delete;

    void post(std::function<void()> work) override { main_.post(std::move(work)); }
    std::shared_ptr<timers::Executor> handle() override { return main_.handle(); }
    TimerID schedule(double seconds, std::function<void()> fire) override {
        return main_.schedule(seconds, std::move(fire));
    }
    void cancel(TimerID id) override { main_.cancel(id); }

private:
    ReaderID addReader(int fd, std::function<void()> onReadable) override;
    std::optional<ReaderID> addWriter(int fd, std::function<void()> onWritable) override;
    void removeReader(ReaderID id) override;
    ReaderID watch(int fd, bool writable, std::function<void()> callback);

    timers::MainExecutor& main_;
    std::map<ReaderID, std::unique_ptr<QSocketNotifier>> notifiers_;
    ReaderID nextID_ = 1;
};

} // namespace lumivale::app
