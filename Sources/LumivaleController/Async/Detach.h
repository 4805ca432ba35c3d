// Leaves a task to finish on its own. A task that nobody awaits would keep an exception escaping its
// coroutine to itself and lose it; detach() awaits the task in a coroutine of its own and writes what
// escaped to the given logger instead, so no failure of a fire-and-forget operation goes unseen.
#pragma once

#include "LumivaleController/Async/Task.h"
#include "LumivaleXPC/LumivaleBuildConfig.h"
#include "Platform/SystemLog/Logger.h"

#include <exception>
#include <memory>
#include <utility>

namespace lumivale::async {

// The logger of detached tasks that have no logger of their own nearby.
inline Logger tasksLogger(std::shared_ptr<LogSink> sink = nullptr) {
    return Logger(LumivaleBuildConfig::bundleID(), "tasks", std::move(sink));
}

namespace detail {

template <class T> Task<> awaitReportingEscapes(Task<T> task, Logger logger) {
    try {
        co_await task;
    } catch (const std::exception& error) {
        logger.fault("A task left to finish on its own ended with an exception: {}", error.what());
    } catch (...) {
        logger.fault("A task left to finish on its own ended with an exception of an unknown type");
    }
}

} // namespace detail

template <class T> void detach(Task<T> task, Logger logger) {
    // The reporting task never throws, so letting go of it loses nothing.
    [[maybe_unused]] auto reporting = detail::awaitReportingEscapes(std::move(task), std::move(logger));
}

} // namespace lumivale::async
