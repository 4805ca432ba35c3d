// The outcome of one helper request: a value, or the HelperError it failed with. value() throws
// the error by value, which is how an awaiting coroutine sees a failed request.
#pragma once

#include "LumivaleXPC/HelperError.h"
#include "Platform/SystemError/Result.h"

namespace lumivale {

template <class T> using HelperResult = Result<T, HelperError>;

} // namespace lumivale
