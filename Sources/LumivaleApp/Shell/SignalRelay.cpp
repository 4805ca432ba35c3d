#include "LumivaleApp/Shell/SignalRelay.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>

namespace lumivale::app {

namespace {

// The one thing the handler may touch: the pipe's write end, or -1 without a relay.
std::atomic<int> relayWriteFd{-1};

extern "C" void relaySignal(int number) {
    const int savedErrno = errno;
    const int fd = relayWriteFd.load();
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(number);
        // A full pipe already holds enough wake-ups; the byte may be dropped.
        [[maybe_unused]] const auto written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

} // namespace

SignalRelay::SignalRelay(std::vector<int> numbers, std::function<void(int)> onSignal, QObject* parent)
    : QObject(parent), signals_(std::move(numbers)), onSignal_(std::move(onSignal)) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::system_error(errno, std::generic_category(), "Failed to create the signal pipe");
    readEnd_ = UniqueFd(ends[0]);
    writeEnd_ = UniqueFd(ends[1]);
    int expected = -1;
    if (!relayWriteFd.compare_exchange_strong(expected, writeEnd_.get()))
        throw std::system_error(EBUSY, std::generic_category(), "Failed to install a second signal relay");
    for (const int number : signals_) {
        struct sigaction action {};
        action.sa_handler = relaySignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        if (::sigaction(number, &action, nullptr) != 0) {
            const int error = errno;
            relayWriteFd = -1;
            throw std::system_error(error, std::generic_category(), "Failed to install the signal handler");
        }
    }
    notifier_ = new QSocketNotifier(readEnd_.get(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &SignalRelay::drain);
}

SignalRelay::~SignalRelay() {
    for (const int number : signals_) ::signal(number, SIG_DFL);
    relayWriteFd = -1;
}

void SignalRelay::drain() {
    unsigned char numbers[64];
    for (;;) {
        const auto count = ::read(readEnd_.get(), numbers, sizeof numbers);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return;
        for (ssize_t i = 0; i < count; ++i)
            if (onSignal_) onSignal_(numbers[i]);
    }
}

} // namespace lumivale::app
