// The outcome of one operation: its value, or the error that prevented it. Each family of operations
// names its own error type (FileResult, HelperResult, ShortcutResult). value() throws the error by
// value when there is none, which is how an awaiting coroutine sees a failed operation. A result
// must not be dropped unread: a deliberate drop says so where it happens.
#pragma once

#include <optional>
#include <utility>
#include <variant>

namespace lumivale {

template <class T, class E> class [[nodiscard]] Result {
public:
    Result(T value) : outcome_(std::in_place_index<0>, std::move(value)) {}
    Result(E error) : outcome_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return outcome_.index() == 0; }
    const T& value() const& {
        if (!ok()) throw std::get<1>(outcome_);
        return std::get<0>(outcome_);
    }
    T& value() & {
        if (!ok()) throw std::get<1>(outcome_);
        return std::get<0>(outcome_);
    }
    T value() && {
        if (!ok()) throw std::get<1>(outcome_);
        return std::move(std::get<0>(outcome_));
    }
    // Only when !ok().
    const E& error() const { return std::get<1>(outcome_); }
    std::optional<E> failure() const { return ok() ? std::nullopt : std::optional<E>(error()); }

private:
    std::variant<T, E> outcome_;
};

template <class E> class [[nodiscard]] Result<void, E> {
public:
    Result() = default;
    Result(E error) : error_(std::move(error)) {}

    bool ok() const { return !error_.has_value(); }
    void value() const {
        if (error_) throw *error_;
    }
    // Only when !ok().
    const E& error() const { return *error_; }
    std::optional<E> failure() const { return error_; }

private:
    std::optional<E> error_;
};

} // namespace lumivale
