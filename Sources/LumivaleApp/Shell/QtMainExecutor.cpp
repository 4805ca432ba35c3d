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
    : QObject(parent), timers_(timers::continuousSeconds, logFailure), timerFd_(timers_, logFailure) {
    notifier_ = new QSocketNotifier(timerFd_.fd(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        timerFd_.drain();
        timers_.runDue();
    });
}

QtMainExecutor::~QtMainExecutor() {
    // From here on a post through a handle drops its work; one passing the gate now finishes first.
    gate_.close();
    timers_.close();
    // Queued work events still addressed to this object are discarded by QObject's destructor.
}

void QtMainExecutor::post(std::function<void()> work) {
    // Posted events of one receiver are delivered in the order posted.
    QCoreApplication::postEvent(this, new WorkEvent(std::move(work)));
}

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
