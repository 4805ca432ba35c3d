#include "LumivaleCLI/HookInputReader.h"

#include "LumivaleCLI/JSONValueEnd.h"

#include "Platform/Timers/Clocks.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace lumivale::cli {

std::optional<std::string> readHookInput(int fd, std::size_t maxBytes, double timeoutSeconds) {
    if (::isatty(fd)) return std::nullopt;
    const double deadline = timers::continuousSeconds() + timeoutSeconds;
    std::string input;
    JSONValueEnd valueEnd;
    std::size_t received = 0;
    bool tooLarge = false;
    char buffer[65536];
    for (;;) {
        const double left = deadline - timers::continuousSeconds();
        if (left <= 0) return std::nullopt;
        pollfd waiting{fd, POLLIN, 0};
        const int ready = ::poll(&waiting, 1, static_cast<int>(left * 1000) + 1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (ready == 0) continue; // the deadline check above ends the wait
        if ((waiting.revents & POLLNVAL) != 0) return std::nullopt;
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count == 0) break;
        if (count < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return std::nullopt;
        }
        const std::size_t before = received;
        received += static_cast<std::size_t>(count);
        const auto end = valueEnd.feed({buffer, static_cast<std::size_t>(count)});
        const std::size_t wanted = end.value_or(received); // nothing after the value is kept
        if (!tooLarge && wanted > maxBytes) {
            tooLarge = true;
            input.clear();
            input.shrink_to_fit();
        }
        if (!tooLarge) input.append(buffer, wanted - before);
        if (end) break;
    }
    if (tooLarge) return std::nullopt;
    return input;
}

} // namespace lumivale::cli
