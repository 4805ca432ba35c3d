// Awaits a helper operation's task and gives its outcome as a value instead of an exception, so a
// caller can act on a failure with further awaits (which a catch block does not allow). Anything
// thrown that is not a HelperError becomes internalError with its text.
#pragma once

#include "LumivaleController/Async/Task.h"
#include "LumivaleXPC/HelperResult.h"

#include <exception>
#include <type_traits>

namespace lumivale::async {

template <class T> Task<HelperResult<T>> helperOutcome(Task<T> task) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            co_return HelperResult<void>{};
        } else {
            co_return HelperResult<T>(co_await task);
        }
    } catch (const HelperError& error) {
        co_return HelperResult<T>(error);
    } catch (const std::exception& error) {
        co_return HelperResult<T>(HelperError::from(error));
    }
}

} // namespace lumivale::async
