// The application's client of the privileged helper. It keeps one connection at a time to the
// helper's service, demands the helper's identity on it, checks the helper's protocol version once
// per connection (3...4), sends each request with a fixed time-out, turns every outcome into a
// value or a HelperError, and reports each lost connection on its event stream. It retries only
// a connect that finds the helper's queue of connections full (a burst of other connections), for
// most of the time-out; what to do after a failure is the caller's business.
//
// Threading: all the client's state lives on one event loop: by default an I/O thread the client
// owns, or a loop the caller gives (the application's main loop, so that a reply wakes the main
// thread directly instead of a client thread that then wakes it). Every operation returns at once
// and completes exactly once through its completion, called on the loop's thread: with the reply,
// the error, or the time-out, whichever comes first. A reply after the time-out is dropped (the
// helper may still have acted on the request). Completions must return quickly and must not
// destroy the client; they may start further operations. Destroying the client completes every
// open request with connectionFailed and ends the event stream; with its own thread, requests made
// while it is being destroyed are dropped, on a given loop they complete with connectionFailed.
//
// Awaiting from a C++20 coroutine: async::helperRequest (LumivaleController/Async/HelperRequest.h)
// starts an operation with a completion that carries the outcome to the caller's executor, resumes
// the coroutine there and throws a failure as the HelperError on that thread.
#pragma once

#include "LumivaleXPC/HelperEventStream.h"
#include "LumivaleXPC/HelperResult.h"
#include "LumivaleXPC/HelperStatus.h"
#include "Platform/CodeSigning/PeerVerifier.h"
#include "Platform/Timers/TimerService.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace lumivale {

namespace timers {
class EventLoop;
class PollEventLoop;
} // namespace timers

class HelperClient {
public:
    using Event = HelperClientEvent;
    template <class T> using Completion = std::function<void(HelperResult<T>)>;

    // Where and how the client reaches the helper; the defaults are the installed system.
    struct Environment {
        // Default: /run/<service name>/helper.sock.
        std::optional<std::filesystem::path> socketPath;
        // Judges the helper's process. Default: it must run as root.
        std::shared_ptr<const codesign::PeerVerifier> peerVerifier;
        // Where request time-outs are kept. Default: the client's event loop (its own or `loop`).
        std::shared_ptr<timers::TimerService> timers;
        // The event loop that carries the connection and calls every completion and handler; it
        // must outlive the client, which is then made, used and destroyed on that loop's thread.
        // Default: none, the client runs its own I/O thread.
        std::optional<std::reference_wrapper<timers::EventLoop>> loop;
    };

    // Connects lazily, on the first request. Throws std::invalid_argument for a service name that
    // cannot name a socket folder, timers::EventLoopError when the I/O thread's loop cannot be made.
    HelperClient(double timeout, bool devBuild, std::string machServiceName, Environment environment = {});
    // Must not run inside a completion; on a given loop, runs on that loop's thread.
    ~HelperClient();
    HelperClient(const HelperClient&) = delete;
    HelperClient& operator=(const HelperClient&) = delete;

    double timeout() const { return timeout_; }
    bool devBuild() const { return devBuild_; }
    const std::string& machServiceName() const { return machServiceName_; }

    // The helper's protocol version; no version check and nothing cached.
    void protocolVersion(Completion<std::int64_t> completion);
    // After the version check: acquire or extend this client's lease.
    void acquireLease(std::string clientID, double ttl, std::string reason, Completion<void> completion);
    // After the version check: renew the lease (leaseUnknown when the helper holds none).
    void renewLease(std::string clientID, double ttl, Completion<void> completion);
    // After the version check: release the lease; a version-3 helper gets the older request
    // without the display hint.
    void releaseLease(std::string clientID, bool forceSleepIfLidClosed, bool externalDisplayConnected,
                      Completion<void> completion);
    // After the version check: the helper's status.
    void status(Completion<HelperStatus> completion);
    // A percent outside 3...20 fails with invalidArgument before anything is sent or connected.
    void setEmergencyFloor(std::int64_t percent, Completion<void> completion);
    // After the version check: drop every lease and sleep at once. The application never sends it.
    void sleepNow(Completion<void> completion);
    // Drops the current connection without an event; the next request connects afresh and checks
    // the version again. Runs in order with the operations started before and after it.
    void invalidate();

    // The stream of connection losses: one event per lost connection, none for invalidate().
    std::shared_ptr<HelperEventStream> events() const { return events_; }

private:
    struct Context;

    // Runs `work` on the loop with the live context, or answers that the client was shut down.
    template <class T, class Work> void onContext(Completion<T> completion, Work work);

    double timeout_;
    bool devBuild_;
    std::string machServiceName_;
    std::shared_ptr<HelperEventStream> events_;
    std::shared_ptr<timers::PollEventLoop> ownLoop_; // absent on a given loop
    timers::EventLoop* loop_;                        // the given loop or ownLoop_
    std::shared_ptr<Context> context_;
    std::thread thread_;
};

} // namespace lumivale
