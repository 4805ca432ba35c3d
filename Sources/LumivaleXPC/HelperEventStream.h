// The helper client's connection losses, for one consumer. It keeps the 16 newest events nobody
// has taken yet (an older one is dropped when a seventeenth arrives) and ends when the client goes.
// Thread-safe; handlers run outside its lock.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

namespace lumivale {

enum class HelperClientEvent { interrupted, invalidated };

class HelperEventStream {
public:
    static constexpr std::size_t bufferLimit = 16;
    using NextHandler = std::function<void(std::optional<HelperClientEvent> event)>;

    // Producer side (the client).
    void yield(HelperClientEvent event);
    void finish();

    // The next event, or nothing when none is waiting.
    std::optional<HelperClientEvent> tryNext();
    // Finished and every event taken: nothing will come any more.
    bool isFinished() const;
    // Calls `handler` once with the next event, or with nothing when the stream has ended: at once
    // on this thread when one is ready, else on the producer's thread when it comes. One consumer:
    // a handler given while another still waits replaces it.
    void next(NextHandler handler);

private:
    mutable std::mutex mutex_;
    std::deque<HelperClientEvent> buffered_;
    NextHandler waiting_;
    bool finished_ = false;
};

} // namespace lumivale
