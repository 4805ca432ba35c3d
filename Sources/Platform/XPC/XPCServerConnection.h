// The service end of one accepted connection. The listener's delegate configures it (requirement,
// exported object, invalidation handler) and resumes it; resume() checks the peer against the
// requirement and either greets it with the accepted packet or tells it why it was refused and
// invalidates the connection.
//
// A connection reads no further request while maxRequestsInFlight of its requests await their
// replies, or while replies that found the socket full wait in its bounded outbox. So a client
// that sends without reading its replies is slowed down to its own pace: it can never queue more
// than a few requests for the service, whatever it sends.
//
// A service-side connection ends only by invalidation: the peer closed, broke the framing, sent a
// request the exported object does not know, left a full outbox unread, or invalidate() was
// called. The invalidation handler then runs once, posted to the loop, after the interruption
// handler when the peer went away. Everything happens on the
// loop's thread.
#pragma once

#include "Platform/CodeSigning/PeerCredentials.h"
#include "Platform/CodeSigning/PeerVerifier.h"
#include "Platform/FileDescriptor/UniqueFd.h"
#include "Platform/Timers/DescriptorWatch.h"
#include "Platform/XPC/PacketOutbox.h"
#include "Platform/XPC/XPCExportedObject.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumivale::xpc {

using Diagnostics = std::function<void(std::string_view line)>;

class XPCServerConnection : public std::enable_shared_from_this<XPCServerConnection> {
public:
    // Requests read but not yet answered, per connection. Every request must be answered once:
    // one left unanswered holds its place until the connection ends.
    static constexpr std::size_t maxRequestsInFlight = 8;

    ~XPCServerConnection(); // closes the socket; runs no handler
    XPCServerConnection(const XPCServerConnection&) = delete;
    XPCServerConnection& operator=(const XPCServerConnection&) = delete;

    const codesign::PeerCredentials& peer() const { return peer_; }
    pid_t processIdentifier() const { return peer_.pid; }

    // Before resume(). Without a requirement, or with one that does not parse, resume() refuses
    // the peer: a forgotten requirement never means "anyone".
    void setCodeSigningRequirement(std::string text);
    void setExportedObject(std::shared_ptr<XPCExportedObject> exported);
    void setInvalidationHandler(std::function<void()> handler);
    // Runs before the invalidation handler when the connection ends because the peer went away
    // (closed its end or stopped existing) rather than by a refusal, a protocol violation or
    // invalidate().
    void setInterruptionHandler(std::function<void()> handler);
    // Where this connection reports its refusal or failure; the listener's diagnostics until set.
    void setDiagnostics(Diagnostics diagnostics);

    void resume();
    void invalidate();

    bool isValid() const { return state_ != State::invalidated; }

private:
    friend class XPCListener;
    friend class XPCReply;
    enum class State { suspended, accepted, invalidated };

    // `receiveBuffer` is shared by the connections of one loop: a packet is decoded before the
    // next is received.
    XPCServerConnection(timers::EventLoop& loop, UniqueFd fd, codesign::PeerCredentials peer,
                        std::shared_ptr<const codesign::PeerVerifier> verifier, Diagnostics diagnostics,
                        std::function<void(XPCServerConnection*)> onEnded,
                        std::shared_ptr<std::vector<char>> receiveBuffer);

    // Watches the socket for requests exactly while the connection may take one more.
    void updateReading();
    // Tells the peer it failed the requirement, then ends the connection.
    void refuse(const std::string& who, const std::string& rejection);
    void readable();
    void writable();
    bool handlePacket(std::string_view packet);
    void sendReply(std::uint64_t id, const json::Value& reply);
    void end(std::string reason, bool interrupted = false);
    void closeSocket();
    // Ends the connection without running any handler: the listener is going away.
    void closeQuietly();

    timers::EventLoop& loop_;
    UniqueFd fd_;
    codesign::PeerCredentials peer_;
    std::shared_ptr<const codesign::PeerVerifier> verifier_;
    Diagnostics diagnostics_;
    std::function<void(XPCServerConnection*)> onEnded_;
    std::optional<std::string> requirementText_;
    std::shared_ptr<XPCExportedObject> exported_;
    std::function<void()> onInvalidation_;
    std::function<void()> onInterruption_;
    State state_ = State::suspended;
    timers::DescriptorWatch reader_; // none while replies are due or wait for room
    timers::DescriptorWatch writer_;
    PacketOutbox outbox_{1024 * 1024};
    std::size_t inFlight_ = 0;
    std::shared_ptr<std::vector<char>> buffer_;
};

} // namespace lumivale::xpc
