#include "LumivaleApp/Shell/QtEventLoop.h"

#include <QSocketNotifier>

namespace lumivale::app {

QtEventLoop::QtEventLoop(timers::MainExecutor& main) : main_(main) {}

QtEventLoop::~QtEventLoop() = default;

timers::EventLoop::ReaderID QtEventLoop::watch(int fd, bool writable, std::function<void()> callback) {
    const ReaderID id = nextID_++;
    auto notifier = std::make_unique<QSocketNotifier>(fd, writable ? QSocketNotifier::Write : QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(),
                     [callback = std::move(callback)] { callback(); });
    notifiers_.emplace(id, std::move(notifier));
    return id;
}

timers::EventLoop::ReaderID QtEventLoop::addReader(int fd, std::function<void()> onReadable) {
    return watch(fd, false, std::move(onReadable));
}

std::optional<timers::EventLoop::ReaderID> QtEventLoop::addWriter(int fd, std::function<void()> onWritable) {
    return watch(fd, true, std::move(onWritable));
}

void QtEventLoop::removeReader(ReaderID id) {
    const auto found = notifiers_.find(id);
    if (found == notifiers_.end()) return;
    QSocketNotifier* notifier = found->second.release();
    notifiers_.erase(found);
    // Disabled, it is not activated again, not even later in this round; it may be the one whose
    // callback is running now, so it goes once that has returned.
    notifier->setEnabled(false);
    notifier->deleteLater();
}

} // namespace lumivale::app
