#include "Platform/XPC/XPCServerConnection.h"

#include "Platform/CodeSigning/CodeRequirement.h"
#include "Platform/SystemError/ErrnoText.h"
#include "Platform/XPC/SeqPacketSocket.h"
#include "Platform/XPC/XPCMessage.h"

#include <cerrno>

namespace lumivale::xpc {

namespace {

constexpr int packetsPerWakeup = 64;

} // namespace

XPCReply::XPCReply(std::weak_ptr<XPCServerConnection> connection, std::uint64_t id)
    : state_(std::make_shared<State>(State{std::move(connection), id})) {}

void XPCReply::operator()(const json::Value& reply) const {
    if (state_->sent) return;
    state_->sent = true;
    if (const auto connection = state_->connection.lock()) connection->sendReply(state_->id, reply);
}

XPCServerConnection::XPCServerConnection(timers::EventLoop& loop, UniqueFd fd, codesign::PeerCredentials peer,
                                         std::shared_ptr<const codesign::PeerVerifier> verifier,
                                         Diagnostics diagnostics, std::function<void(XPCServerConnection*)> onEnded,
                                         std::shared_ptr<std::vector<char>> receiveBuffer)
    : loop_(loop), fd_(std::move(fd)), peer_(peer), verifier_(std::move(verifier)),
      diagnostics_(std::move(diagnostics)), onEnded_(std::move(onEnded)), buffer_(std::move(receiveBuffer)) {
    if (!buffer_) buffer_ = std::make_shared<std::vector<char>>();
}

XPCServerConnection::~XPCServerConnection() = default;

void XPCServerConnection::setCodeSigningRequirement(std::string text) { requirementText_ = std::move(text); }
void XPCServerConnection::setExportedObject(std::shared_ptr<XPCExportedObject> exported) {
    exported_ = std::move(exported);
}
void XPCServerConnection::setInvalidationHandler(std::function<void()> handler) {
    onInvalidation_ = std::move(handler);
}
void XPCServerConnection::setInterruptionHandler(std::function<void()> handler) {
    onInterruption_ = std::move(handler);
}

void XPCServerConnection::setDiagnostics(Diagnostics diagnostics) { diagnostics_ = std::move(diagnostics); }

void XPCServerConnection::resume() {
    if (state_ != State::suspended) return;
    const std::string who = "pid " + std::to_string(peer_.pid);
    if (!requirementText_) {
        end("refused " + who + ": no code-signing requirement set");
        return;
    }
    std::optional<std::string> rejection;
    try {
        const auto requirement = codesign::CodeRequirement::parse(*requirementText_);
        rejection = verifier_ ? verifier_->rejection(peer_, requirement) : "no peer verifier";
    } catch (const codesign::CodeRequirementError& error) {
        rejection = std::string("invalid code-signing requirement: ") + error.what();
    }
    if (rejection) {
        refuse(who, *rejection);
        return;
    }
    if (!exported_) {
        end("refused " + who + ": nothing exported");
        return;
    }
    // The executable is judged once, here. A process it refuses could still borrow an accepted
    // socket from a child it started (pidfd_getfd), as any process can take over another of its
    // own user on Linux (ptrace, /proc/<pid>/mem). So this check keeps honest programs apart and is
    // no wall against a hostile user; what stands against one is that nothing a connection can ask
    // hurts more than that user's own tool could: each connection is rate-limited and bounded in
    // what it has in flight, and the requests that sleep the machine come only from root.
    if (const int error = sendPacket(fd_.get(), acceptedPacket); error != 0) {
        end(failedTo("greet", who, error));
        return;
    }
    state_ = State::accepted;
    updateReading();
}

void XPCServerConnection::refuse(const std::string& who, const std::string& rejection) {
    // Logged first, as end() does, so the line is written by the time the peer hears of it.
    if (diagnostics_)
        diagnostics_("Connection from pid " + std::to_string(peer_.pid) + " (uid " + std::to_string(peer_.uid) +
                     "): refused " + who + ": " + rejection);
    // The peer is told why before the socket closes, so that it can say so rather than report a
    // missing service. Requests it already sent are read away first: closing a socket with unread
    // data makes the peer's next receive fail before it reaches the refusal.
    try {
        [[maybe_unused]] const int error = sendPacket(
            fd_.get(),
            encodeRefusal(ErrorObject{std::string(platformErrorDomain), codeSigningRequirementFailure, rejection}));
    } catch (const std::exception&) {
        // Nothing to tell then; the close still refuses.
    }
    for (int i = 0; i < packetsPerWakeup; ++i) {
        const Received unread = receivePacket(fd_.get(), *buffer_);
        if (unread.status != Received::Status::packet && unread.status != Received::Status::oversize) break;
    }
    end({});
}

void XPCServerConnection::updateReading() {
    const bool wanted = state_ == State::accepted && outbox_.empty() && inFlight_ < maxRequestsInFlight;
    if (wanted && !reader_.isWatching()) {
        try {
            reader_ = timers::DescriptorWatch::readable(loop_, fd_.get(), [this] { readable(); });
        } catch (const std::exception& error) {
            end(failedTo("watch for", "requests", error.what()));
        }
    } else if (!wanted) {
        reader_.reset();
    }
}

void XPCServerConnection::invalidate() {
    if (state_ != State::invalidated) end({});
}

void XPCServerConnection::readable() {
    const auto self = shared_from_this();
    for (int i = 0; i < packetsPerWakeup && state_ == State::accepted && reader_.isWatching(); ++i) {
        const Received received = receivePacket(fd_.get(), *buffer_);
        switch (received.status) {
        case Received::Status::wouldBlock:
            return;
        case Received::Status::closed:
            end({}, true);
            return;
        case Received::Status::failed:
            end(failedTo("receive", "a request", received.error));
            return;
        case Received::Status::oversize:
            end("a request exceeds " + std::to_string(maxPacketSize) + " bytes");
            return;
        case Received::Status::packet:
            if (!handlePacket(received.packet)) return;
            break;
        }
    }
}

bool XPCServerConnection::handlePacket(std::string_view packet) {
    RequestEnvelope request;
    try {
        request = decodeRequest(packet);
    } catch (const json::DecodingError& error) {
        end(std::string("malformed request: ") + error.what());
        return false;
    }
    ++inFlight_; // until its reply is sent
    // Exceptions stop here: none may reach the event loop.
    try {
        if (!exported_->receive(request.method, request.args, XPCReply(weak_from_this(), request.id))) {
            end("unknown method \"" + request.method + "\"");
            return false;
        }
    } catch (const std::exception& error) {
        end(failedTo("handle", "the request " + request.method, error.what()));
        return false;
    }
    updateReading();
    return state_ == State::accepted && reader_.isWatching();
}

void XPCServerConnection::sendReply(std::uint64_t id, const json::Value& reply) {
    if (state_ != State::accepted) return;
    if (inFlight_ > 0) --inFlight_;
    std::string packet;
    try {
        packet = encodeReply(id, reply);
    } catch (const std::exception& error) {
        end(failedTo("encode", "a reply", error.what()));
        return;
    }
    const PacketOutbox::Result sent = outbox_.send(fd_.get(), std::move(packet), true);
    switch (sent.status) {
    case PacketOutbox::Status::sent:
        updateReading();
        return;
    case PacketOutbox::Status::queued:
        // No more requests until the replies are out. The reader goes first: a loop may watch a
        // descriptor through one source only.
        updateReading();
        if (!writer_.isWatching()) {
            try {
                writer_ = timers::DescriptorWatch::writable(loop_, fd_.get(), [this] { writable(); });
            } catch (const std::exception& error) {
                end(failedTo("wait for", "room to reply", error.what()));
                return;
            }
        }
        if (!writer_.isWatching()) end("the peer is not reading its replies");
        return;
    case PacketOutbox::Status::full:
        end("the peer is not reading its replies");
        return;
    case PacketOutbox::Status::failed:
        if (sent.error == EPIPE || sent.error == ECONNRESET) end({}, true);
        else end(failedTo("send", "a reply", sent.error));
        return;
    }
}

void XPCServerConnection::writable() {
    const auto self = shared_from_this();
    const PacketOutbox::Result flushed = outbox_.flush(fd_.get());
    if (flushed.status == PacketOutbox::Status::failed) {
        // A peer that hung up shows here too, since nothing reads while replies wait.
        if (flushed.error == EPIPE || flushed.error == ECONNRESET) end({}, true);
        else end(failedTo("send", "a reply", flushed.error));
        return;
    }
    if (flushed.status != PacketOutbox::Status::sent) return;
    writer_.reset();
    updateReading();
}

void XPCServerConnection::closeSocket() {
    reader_.reset();
    writer_.reset();
    fd_.reset();
    state_ = State::invalidated;
}

void XPCServerConnection::closeQuietly() {
    closeSocket();
    onInvalidation_ = nullptr;
    onInterruption_ = nullptr;
    onEnded_ = nullptr;
    exported_.reset();
}

void XPCServerConnection::end(std::string reason, bool interrupted) {
    if (state_ == State::invalidated) return;
    // Logged before the socket closes, so the line is written by the time the peer sees the end.
    if (!reason.empty() && diagnostics_)
        diagnostics_("Connection from pid " + std::to_string(peer_.pid) + " (uid " + std::to_string(peer_.uid) +
                     "): " + reason);
    closeSocket();
    // The handlers, the release of the exported object and the listener's bookkeeping run later, so
    // none of them can destroy this connection or its exported object while one of their own
    // functions is on the stack.
    loop_.post([self = shared_from_this(), interruption = interrupted ? std::move(onInterruption_) : nullptr,
                handler = std::move(onInvalidation_), exported = std::move(exported_)] {
        if (interruption) interruption();
        if (handler) handler();
        if (self->onEnded_) self->onEnded_(self.get());
    });
}

} // namespace lumivale::xpc
