// The outcome of one helper request: a value, or the HelperError it failed with. value() throws
// the error by value, which is how an awaiting coroutine sees a failed request.
#pragma once

#include "LumivaleXPC/HelperError.h"

#include <optional>
#include <utility>
#include <variant>

namespace lumivale {

template <class T> class HelperResult {
public:
    HelperResult(T value) : outcome_(std::move(value)) {}
    HelperResult(HelperError error) : outcome_(std::move(error)) {}

    bool ok() const { return outcome_.index() == 0; }
    const T& value() const& {
        if (!ok()) throw std::get<1>(outcome_);
        return std::get<0>(outcome_);
    }
    T value() && {
        if (!ok()) throw std::get<1>(outcome_);
        return std::move(std::get<0>(outcome_));
    }
    // Only when !ok().
    const HelperError& error() const { return std::get<1>(outcome_); }
    std::optional<HelperError> failure() const { return ok() ? std::nullopt : std::optional<HelperError>(error()); }

private:
    std::variant<T, HelperError> outcome_;
};

template <> class HelperResult<void> {
public:
    HelperResult() = default;
    HelperResult(HelperError error) : error_(std::move(error)) {}

    bool ok() const { return !error_.has_value(); }
    void value() const {
        if (error_) throw *error_;
    }
    // Only when !ok().
    const HelperError& error() const { return *error_; }
    std::optional<HelperError> failure() const { return error_; }

private:
    std::optional<HelperError> error_;
};

} // namespace lumivale
