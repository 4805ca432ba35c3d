#include "LumivaleDesktop/QtFdWatcher.h"

#include <QSocketNotifier>

namespace lumivale {

std::shared_ptr<void> QtFdWatcher::watch(int fd, std::function<void()> readable) {
    auto notifier = std::make_shared<QSocketNotifier>(static_cast<qintptr>(fd), QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(),
                     [readable = std::move(readable)] { readable(); });
    return notifier;
}

} // namespace lumivale
