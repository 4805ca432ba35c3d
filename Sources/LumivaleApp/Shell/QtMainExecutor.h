// The application's main executor on Qt's event loop: posted work runs as queued events of the
// thread that made the executor (the GUI thread), timers on the continuous clock fire there too.
// Timers are a DeadlineScheduler whose boot-time timerfd Qt watches, so a deadline that passes
// while the machine sleeps fires right after the wake instead of after the remaining awake time, as
// Qt's own timers would.
#pragma once

#include "Platform/Timers/DeadlineScheduler.h"
#include "Platform/Timers/DeadlineTimerFd.h"
#include "Platform/Timers/ExecutorGate.h"
#include "Platform/Timers/TimerService.h"

#include <QObject>

#include <memory>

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
    std::shared_ptr<timers::Executor> handle() override { return gate_.handle(); }
    TimerID schedule(double seconds, std::function<void()> fire) override;
    void cancel(TimerID id) override;

    std::size_t scheduledCount() const;

protected:
    bool event(QEvent* event) override;

private:
    timers::DeadlineScheduler timers_;
    timers::DeadlineTimerFd timerFd_;
    QSocketNotifier* notifier_ = nullptr;
    timers::ExecutorGate gate_{*this}; // last: closes before the rest goes
};

} // namespace lumivale::app
