#include "LumivaleApp/Shell/QtMainExecutor.h"

#include "LumivaleXPC/LumivaleBuildConfig.h"
#include "Platform/SystemLog/Logger.h"
#include "Platform/Timers/Clocks.h"

#include <QCoreApplication>
#include <QEvent>
#include <QSocketNotifier>

namespace lumivale::app {

namespace {

const QEvent::Type workEventType = static_cast<QEvent::Type>(QEvent::registerEventType());

class WorkEvent final : public QEvent {
public:
    explicit WorkEvent(std::function<void()> job) : QEvent(workEventType), work(std::move(job)) {}
    std::function<void()> work;
};

const Logger& executorLog() {
    static const Logger log(LumivaleBuildConfig::bundleID(), "executor");
    return log;
}

// Work must not throw into Qt's loop; a stray exception is logged and the loop goes on.
void logFailure(std::string_view line) { executorLog().fault("{}", line); }

} // namespace

QtMainExecutor::QtMainExecutor(QObject* parent)
    : QObject(parent), shared_(std::make_shared<Shared>()), timers_(timers::continuousSeconds, logFailure),
      timerFd_(timers_, logFailure) {
    shared_->owner = this;
    notifier_ = new QSocketNotifier(timerFd_.fd(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        timerFd_.drain();
        timers_.runDue();
    });
}

QtMainExecutor::~QtMainExecutor() {
    {
        std::unique_lock lock(shared_->ownerMutex);
        shared_->owner = nullptr;
    }
    timers_.close();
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
    timers::runGuarded("Posted work", static_cast<WorkEvent*>(event)->work, logFailure);
    return true;
}

timers::TimerService::TimerID QtMainExecutor::schedule(double seconds, std::function<void()> fire) {
    return timers_.schedule(seconds, std::move(fire));
}

void QtMainExecutor::cancel(TimerID id) { timers_.cancel(id); }

std::size_t QtMainExecutor::scheduledCount() const { return timers_.scheduledCount(); }

} // namespace lumivale::app
