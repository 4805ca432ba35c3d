// The application's main executor on Qt's event loop: posted work runs as queued events of the
// thread that made the executor (the GUI thread), timers on the continuous clock fire there too.
// Timers are a DeadlineScheduler whose boot-time timerfd Qt watches, so a deadline that passes
// while the machine sleeps fires right after the wake instead of after the remaining awake time, as
// Qt's own timers would.
#pragma once

#include "Platform/Timers/DeadlineScheduler.h"
#include "Platform/Timers/DeadlineTimerFd.h"
#include "Platform/Timers/TimerService.h"

#include <QObject>

#include <memory>
#include <shared_mutex>

class QSocketNotifier;

namespace lumivale::app {

class QtMainExecutor final : public QObject, public timers::MainExecutor {
    Q_OBJECT

public:
    // Throws std::system_error when the timer descriptor cannot be made. Work or a timer that throws
    // is logged and the loop goes on.
    explicit QtMainExecutor(QObject* parent = nullptr);
    ~QtMainExecutor() override; // pending work and timers are dropped

    void post(std::function<void()> work) override;
    // Posts to this executor while it exists and drops the work afterwards: threads that are not
    // joined (a service-manager call, a child process watcher) may complete after the quit.
    std::shared_ptr<timers::Executor> handle() override;
    TimerID schedule(double seconds, std::function<void()> fire) override;
    void cancel(TimerID id) override;

    std::size_t scheduledCount() const;

protected:
    bool event(QEvent* event) override;

private:
    // What posting threads touch: they may post while the executor goes away. Posts share their lock
    // (the timers have one of their own): the main thread, woken by a post from another thread, must
    // not have to wait for that thread to leave a lock it needs to post or schedule itself.
    struct Shared {
        std::shared_mutex ownerMutex;    // shared by posts, exclusive while the executor goes
        QtMainExecutor* owner = nullptr; // null once the executor is being destroyed
    };

    class Handle;

    static void post(Shared& shared, std::function<void()> work);

    std::shared_ptr<Shared> shared_;
    timers::DeadlineScheduler timers_;
    timers::DeadlineTimerFd timerFd_;
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace lumivale::app
