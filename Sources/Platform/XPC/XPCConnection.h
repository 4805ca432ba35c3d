// The client end of a connection to a named service: connects to its socket, checks the peer
// against a code-signing requirement, sends requests and matches replies by id.
//
// How a connection ends:
// - it cannot be made (no socket, nobody listening, a queue of waiting connections that stays full
//   for longer than the connection's patience, the peer fails the requirement) or the service
//   refuses this client (closes before accepting it) or the peer breaks the framing: invalidated;
//   a service that said why it refused this client fails the requests with
//   codeSigningRequirementFailure and its reason rather than connectionInvalid;
// - the service goes away after it accepted the client: interrupted;
// - invalidate() is called: invalidated.
// Either way every outstanding request fails with an ErrorObject of platformErrorDomain
// (connectionInterrupted, connectionInvalid or replyInvalid), then the matching handler runs once.
// A connection never reconnects; make a new one.
//
// Requests that find the socket full wait in a bounded outbox until the service reads again; past
// its limit a request fails on its own with connectionInvalid and the connection stays.
//
// Threading: every member function is called on the loop's thread, and every handler runs there.
// Error handlers and the interruption and invalidation handlers are always posted, never called
// from inside send(), resume() or invalidate(); reply handlers run as replies arrive.
#pragma once

#include "Platform/CodeSigning/CodeRequirement.h"
#include "Platform/CodeSigning/PeerVerifier.h"
#include "Platform/FileDescriptor/UniqueFd.h"
#include "Platform/JSONCoding/JSONRecord.h"
#include "Platform/Timers/DescriptorWatch.h"
#include "Platform/Timers/ScheduledTimer.h"
#include "Platform/XPC/ErrorObject.h"
#include "Platform/XPC/PacketOutbox.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumivale::xpc {

class XPCConnection : public std::enable_shared_from_this<XPCConnection> {
public:
    using RequestID = std::uint64_t;
    using ReplyHandler = std::function<void(const json::Value& reply)>;
    using ErrorHandler = std::function<void(const ErrorObject& error)>;

    // `verifier` judges the service's process against the requirement set below.
    static std::shared_ptr<XPCConnection> create(timers::EventLoop& loop, std::filesystem::path socketPath,
                                                 std::shared_ptr<const codesign::PeerVerifier> verifier);
    ~XPCConnection(); // closes the socket; runs no handler

    XPCConnection(const XPCConnection&) = delete;
    XPCConnection& operator=(const XPCConnection&) = delete;

    // Before resume(). A text that does not parse makes resume() invalidate the connection; no
    // requirement at all does too, so a forgotten requirement never means "anyone".
    void setCodeSigningRequirement(std::string text);
    void setInterruptionHandler(std::function<void()> handler);
    void setInvalidationHandler(std::function<void()> handler);
    // Before resume(). A service's queue of connections waiting to be accepted can be full for a
    // moment (a burst of other connections), and connecting then fails with EAGAIN: it is tried
    // again after short pauses that grow, for as long as the pauses add up to at most `patience`
    // seconds, and requests sent meanwhile wait. The pauses are kept on `timers` (the loop's own
    // when null), which must outlive the connection. Without patience the first EAGAIN fails.
    void setConnectPatience(double patience, timers::TimerService* timers = nullptr);

    // Connects and checks the peer; a failure invalidates the connection.
    void resume();

    // Sends one request. Exactly one of the two handlers runs, unless the request is abandoned or
    // the connection is destroyed first. Throws json::EncodingError (a non-finite number, text that
    // is not UTF-8) or MessageSizeError without sending anything.
    RequestID send(std::string_view method, const json::Value& args, ReplyHandler onReply, ErrorHandler onError);
    // Forgets a request: neither of its handlers runs, and a late reply to it is dropped.
    void abandon(RequestID id);

    void invalidate();

    const std::filesystem::path& socketPath() const { return socketPath_; }
    std::optional<codesign::PeerCredentials> peer() const { return peer_; }

private:
    enum class State { suspended, connecting, awaitingAcceptance, accepted, interrupted, invalidated };
    struct Pending {
        ReplyHandler onReply;
        ErrorHandler onError;
    };

    XPCConnection(timers::EventLoop& loop, std::filesystem::path socketPath,
                  std::shared_ptr<const codesign::PeerVerifier> verifier);

    bool isOpen() const { return state_ == State::awaitingAcceptance || state_ == State::accepted; }
    // One attempt; on EAGAIN, within the patience, the next one is scheduled.
    void connect();
    // Whether another attempt is scheduled after the queue was found full.
    bool connectAgainLater();
    void readable();
    void writable();
    // Returns false when the connection closed while handling the packet.
    bool handlePacket(std::string_view packet);
    void peerClosed(int error);
    void refused(const ErrorObject& refusal);
    void close(State end, ErrorObject error);
    void postError(ErrorHandler handler, ErrorObject error);
    ErrorObject failure(std::int64_t code, std::string description) const;

    timers::EventLoop& loop_;
    std::filesystem::path socketPath_;
    std::shared_ptr<const codesign::PeerVerifier> verifier_;
    std::optional<std::string> requirementText_;
    std::optional<codesign::CodeRequirement> requirement_; // parsed by resume()
    std::function<void()> onInterruption_;
    std::function<void()> onInvalidation_;

    State state_ = State::suspended;
    std::optional<ErrorObject> endError_; // why the connection ended, for requests sent afterwards
    UniqueFd fd_;
    timers::DescriptorWatch reader_;
    timers::DescriptorWatch writer_; // while requests wait for room in the socket
    double connectPatience_ = 0;
    timers::TimerService* connectTimers_ = nullptr;
    double connectPauses_ = 0; // what the pauses so far add up to
    double lastPause_ = 0;
    timers::ScheduledTimer nextConnect_;
    PacketOutbox outbox_{4 * 1024 * 1024};
    std::optional<codesign::PeerCredentials> peer_;
    std::map<RequestID, Pending> pending_;
    RequestID nextID_ = 1;
    std::vector<char> buffer_;
};

} // namespace lumivale::xpc
