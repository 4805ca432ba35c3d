// Logs the failures of one kind of write without flooding the log: a store that is written on every
// tick reports a failure when it starts or changes, and once when writing works again.
#pragma once

#include "Platform/SystemError/Result.h"
#include "Platform/SystemLog/Logger.h"

#include <optional>
#include <string>

namespace lumivale {

class WriteFailureLog {
public:
    explicit WriteFailureLog(Logger logger) : logger_(std::move(logger)) {}

    // The outcome of one write: absent on success, else the error sentence.
    void record(const std::optional<std::string>& error, const std::string& what) {
        if (error) {
            if (error != last_) logger_.error("{}; the change is dropped", *error);
        } else if (last_) {
            logger_.notice("Writing {} works again", what);
        }
        last_ = error;
    }
    // The same from the outcome of a store write.
    template <class E> void record(const Result<void, E>& outcome, const std::string& what) {
        record(outcome.ok() ? std::nullopt : std::optional<std::string>(outcome.error().what()), what);
    }

private:
    Logger logger_;
    std::optional<std::string> last_;
};

} // namespace lumivale
