// The service end of one accepted connection. The listener's delegate configures it (requirement,
// exported object, invalidation handler) and resumes it; resume() checks the peer against the
// requirement and either greets it with the accepted packet or invalidates the connection.
//
// Replies that find the socket full wait in a bounded outbox, and no further request is read until
// they are out, so a client that sends faster than it reads is slowed down rather than buffered
// for without bound.
//
// A service-side connection ends only by invalidation: the peer closed, broke the framing, sent a
// request the exported object does not know, left a full outbox unread, or invalidate() was
// called. The invalidation handler then runs once, posted to the loop. Everything happens on the
// loop's thread.
#pragma once

#include "Platform/CodeSigning/PeerCredentials.h"
#include "Platform/CodeSigning/PeerVerifier.h"
#include "Platform/XPC/EventLoop.h"
#include "Platform/XPC/PacketOutbox.h"
#include "Platform/FileDescriptor/UniqueFd.h"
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

    void resume();
    void invalidate();

    bool isValid() const { return state_ != State::invalidated; }

private:
    friend class XPCListener;
    friend class XPCReply;
    enum class State { suspended, accepted, invalidated };

    XPCServerConnection(EventLoop& loop, UniqueFd fd, codesign::PeerCredentials peer,
                        std::shared_ptr<const codesign::PeerVerifier> verifier, Diagnostics diagnostics,
                        std::function<void(XPCServerConnection*)> onEnded);

    void readable();
    void writable();
    bool handlePacket(std::string_view packet);
    void sendReply(std::uint64_t id, const json::Value& reply);
    void end(std::string reason);
    void closeSocket();
    // Ends the connection without running any handler: the listener is going away.
    void closeQuietly();

    EventLoop& loop_;
    UniqueFd fd_;
    codesign::PeerCredentials peer_;
    std::shared_ptr<const codesign::PeerVerifier> verifier_;
    Diagnostics diagnostics_;
    std::function<void(XPCServerConnection*)> onEnded_;
    std::optional<std::string> requirementText_;
    std::shared_ptr<XPCExportedObject> exported_;
    std::function<void()> onInvalidation_;
    State state_ = State::suspended;
    std::optional<EventLoop::ReaderID> reader_; // absent while replies wait for room
    std::optional<EventLoop::ReaderID> writer_;
    PacketOutbox outbox_{1024 * 1024};
    std::vector<char> buffer_;
};

} // namespace lumivale::xpc
