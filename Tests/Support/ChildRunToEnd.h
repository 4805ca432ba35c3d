// Runs one child through a ChildRunner on a poll loop of the calling thread, until it has finished.
#pragma once

#include "LumivaleAppKit/Processes/ChildRun.h"
#include "Platform/Timers/PollEventLoop.h"

#include <optional>
#include <string>
#include <vector>

namespace lumivale::testing {

inline std::optional<ChildRun::Result>
runToEnd(const std::string& executable, const std::vector<std::string>& arguments, std::optional<double> timeout) {
    timers::PollEventLoop loop;
    ChildRunner runner(loop);
    std::optional<std::optional<ChildRun::Result>> result;
    runner.start(executable, arguments, timeout,
                 [&](std::optional<ChildRun::Result> ended) { result = std::move(ended); });
    loop.runUntil([&] { return result.has_value(); });
    return std::move(*result);
}

} // namespace lumivale::testing
