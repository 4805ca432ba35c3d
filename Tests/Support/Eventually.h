// Waiting for what another process or thread brings about: the condition is checked every 10 ms up
// to a generous deadline, so that a loaded machine slows a test down without failing it.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace lumivale::testing {

inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds deadline = std::chrono::seconds{20}) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds{10});
    }
    return true;
}

} // namespace lumivale::testing
