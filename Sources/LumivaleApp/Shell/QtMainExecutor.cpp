#include "LumivaleApp/Shell/QtMainExecutor.h"

#include "LumivaleXPC/LumivaleBuildConfig.h"
#include "Platform/SystemLog/Logger.h"
#include "Platform/Timers/Clocks.h"

#include <QCoreApplication>
#include <QEvent>
#include <QSocketNotifier>

#include <sys/timerfd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <exception>
#include <system_error>

namespace lumivale::app {

namespace {

const QEvent::Type workEventType = static_cast<QEvent::Type>(QEvent::registerEventType());

class WorkEvent final : public QEvent {
public:
    explicit WorkEvent(std::function<void()> work) : QEvent(workEventType), work(std::move(work)) {}
    std::function<void()> work;
};

const Logger& executorLog() {
    static const Logger log(LumivaleBuildConfig::bundleID(), "executor");
    return log;
}

// Work must not throw into Qt's loop; a stray exception is logged and the loop goes on.
void runGuarded(const std::function<void()>& work) noexcept {
    try {
        work();
    } catch (const std::exception& error) {
        executorLog().fault("Posted work or timer threw: {}", error.what());
    } catch (...) {
        executorLog().fault("Posted work or timer threw a non-standard exception");
    }
}

timespec toTimespec(double seconds) {
    if (!(seconds > 0)) return {0, 1}; // an all-zero value would disarm the timer
    double whole = 0;
    const double fraction = std::modf(seconds, &whole);
    timespec value{static_cast<time_t>(whole), static_cast<long>(fraction * 1e9)};
    if (value.tv_sec == 0 && value.tv_nsec == 0) value.tv_nsec = 1;
    return value;
}

} // namespace

QtMainExecutor::QtMainExecutor(QObject* parent)
    : QObject(parent), shared_(std::make_shared<Shared>()),
      timerFd_(::timerfd_create(CLOCK_BOOTTIME, TFD_CLOEXEC | TFD_NONBLOCK)) {
    if (!timerFd_)
        throw std::system_error(errno, std::generic_category(), "Failed to create the executor's boot-time timer");
    shared_->owner = this;
    notifier_ = new QSocketNotifier(timerFd_.get(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        std::uint64_t expirations = 0;
        while (::read(timerFd_.get(), &expirations, sizeof expirations) < 0 && errno == EINTR) {
        }
        runDueTimers();
    });
}

QtMainExecutor::~QtMainExecutor() {
    {
        std::unique_lock lock(shared_->ownerMutex);
        shared_->owner = nullptr;
    }
    std::lock_guard lock(shared_->timersMutex);
    shared_->closed = true;
    // Queued work events still addressed to this object are discarded by QObject's destructor.
}

class QtMainExecutor::Handle final : public timers::Executor {
public:
    explicit Handle(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
    void post(std::function<void()> work) override { QtMainExecutor::post(*shared_, std::move(work)); }
    std::shared_ptr<timers::Executor> handle() override { return std::make_shared<Handle>(shared_); }

private:
    std::shared_ptr<Shared> shared_;
};

void QtMainExecutor::post(Shared& shared, std::function<void()> work) {
    std::shared_lock lock(shared.ownerMutex);
    if (shared.owner == nullptr) return;
    // Posted events of one receiver are delivered in the order posted.
    QCoreApplication::postEvent(shared.owner, new WorkEvent(std::move(work)));
}

void QtMainExecutor::post(std::function<void()> work) { post(*shared_, std::move(work)); }

std::shared_ptr<timers::Executor> QtMainExecutor::handle() { return std::make_shared<Handle>(shared_); }

bool QtMainExecutor::event(QEvent* event) {
    if (event->type() != workEventType) return QObject::event(event);
    runGuarded(static_cast<WorkEvent*>(event)->work);
    return true;
}

timers::TimerService::TimerID QtMainExecutor::schedule(double seconds, std::function<void()> fire) {
    std::unique_lock lock(shared_->timersMutex);
    if (shared_->closed) return 0;
    const double delay = std::isfinite(seconds) ? std::max(seconds, 0.0) : (seconds > 0 ? 1e9 : 0.0);
    const auto id = shared_->timers.add(timers::continuousSeconds() + delay, std::move(fire));
    arm(lock);
    return id;
}

void QtMainExecutor::cancel(TimerID id) {
    std::unique_lock lock(shared_->timersMutex);
    if (!shared_->closed && shared_->timers.cancel(id)) arm(lock);
}

std::size_t QtMainExecutor::scheduledCount() const {
    std::lock_guard lock(shared_->timersMutex);
    return shared_->timers.size();
}

void QtMainExecutor::arm(std::unique_lock<std::mutex>&) {
    itimerspec setting{};
    if (const auto next = shared_->timers.nextDeadline()) setting.it_value = toTimespec(*next);
    // Absolute on CLOCK_BOOTTIME: a deadline already past makes the descriptor readable at once.
    if (::timerfd_settime(timerFd_.get(), TFD_TIMER_ABSTIME, &setting, nullptr) != 0)
        executorLog().fault("Failed to arm the executor's boot-time timer: {}", std::generic_category().message(errno));
}

void QtMainExecutor::runDueTimers() {
    std::unique_lock lock(shared_->timersMutex);
    // Timers that a callback schedules for "now" wait for the next round, so the loop cannot spin.
    const auto addedBefore = shared_->timers.nextID();
    const double now = timers::continuousSeconds();
    while (auto due = shared_->timers.takeDue(now, addedBefore)) {
        lock.unlock();
        runGuarded(due->second);
        lock.lock();
    }
    arm(lock);
}

} // namespace lumivale::app
