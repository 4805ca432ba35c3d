// Awaiting the helper client from a coroutine. HelperClient completes every request exactly once
// on its own I/O thread; helperRequest() starts the request, carries its outcome to the given
// executor (the main thread) and resumes the coroutine there, where a failure is thrown as the
// request's HelperError, never on the client's thread:
//
//     HelperStatus status = co_await async::helperRequest<HelperStatus>(
//         main, [&client](auto done) { client.status(std::move(done)); });
//
// helperEvents() turns the client's event stream into the stream the helper gateway hands out.
#pragma once

#include "LumivaleController/Async/AsyncStream.h"
#include "LumivaleController/Async/OneShot.h"
#include "LumivaleXPC/HelperEventStream.h"
#include "LumivaleXPC/HelperResult.h"

#include <coroutine>
#include <functional>
#include <memory>
#include <utility>

namespace lumivale::async {

template <class T> class HelperRequest {
public:
    using Completion = std::function<void(HelperResult<T>)>; // HelperClient::Completion<T>
    using Start = std::function<void(Completion)>;

    HelperRequest(timers::Executor& resumeOn, Start start) : outcome_(resumeOn), start_(std::move(start)) {}

    bool await_ready() const noexcept { return false; }
    bool await_suspend(std::coroutine_handle<> caller) {
        start_([outcome = outcome_](HelperResult<T> result) { outcome.complete(std::move(result)); });
        return outcome_.await_suspend(caller);
    }
    // Throws the request's HelperError.
    T await_resume() { return outcome_.await_resume().value(); }

private:
    OneShot<HelperResult<T>> outcome_;
    Start start_;
};

template <class T> HelperRequest<T> helperRequest(timers::Executor& resumeOn, typename HelperRequest<T>::Start start) {
    return HelperRequest<T>{resumeOn, std::move(start)};
}

// Forwards every event of `source` into the returned stream, which finishes when `source` does.
inline AsyncStream<HelperClientEvent> helperEvents(const std::shared_ptr<HelperEventStream>& source,
                                                   timers::Executor& consumer) {
    AsyncStream<HelperClientEvent> stream{consumer, HelperEventStream::bufferLimit};
    // The handler lives inside `source`, so it holds `source` only weakly.
    struct Pump {
        static void next(std::weak_ptr<HelperEventStream> weakSource, AsyncStream<HelperClientEvent> stream) {
            auto source = weakSource.lock();
            if (!source) {
                stream.finish();
                return;
            }
            source->next([weakSource, stream](std::optional<HelperClientEvent> event) {
                if (!event) {
                    stream.finish();
                    return;
                }
                stream.yield(*event);
                next(weakSource, stream);
            });
        }
    };
    Pump::next(source, stream);
    return stream;
}

} // namespace lumivale::async
