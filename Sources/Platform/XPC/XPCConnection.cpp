#include "Platform/XPC/XPCConnection.h"

#include "Platform/SystemError/ErrnoText.h"
#include "Platform/XPC/SeqPacketSocket.h"
#include "Platform/XPC/XPCMessage.h"

#include <cerrno>

namespace lumivale::xpc {

namespace {

// Packets handled per wake-up, so one busy connection cannot hold the loop.
constexpr int packetsPerWakeup = 64;

} // namespace

std::shared_ptr<XPCConnection> XPCConnection::create(timers::EventLoop& loop, std::filesystem::path socketPath,
                                                     std::shared_ptr<const codesign::PeerVerifier> verifier) {
    return std::shared_ptr<XPCConnection>(new XPCConnection(loop, std::move(socketPath), std::move(verifier)));
}

XPCConnection::XPCConnection(timers::EventLoop& loop, std::filesystem::path socketPath,
                             std::shared_ptr<const codesign::PeerVerifier> verifier)
    : loop_(loop), socketPath_(std::move(socketPath)), verifier_(std::move(verifier)) {}

XPCConnection::~XPCConnection() = default;

void XPCConnection::setCodeSigningRequirement(std::string text) { requirementText_ = std::move(text); }
void XPCConnection::setInterruptionHandler(std::function<void()> handler) { onInterruption_ = std::move(handler); }
void XPCConnection::setInvalidationHandler(std::function<void()> handler) { onInvalidation_ = std::move(handler); }

ErrorObject XPCConnection::failure(std::int64_t code, std::string description) const {
    return ErrorObject{std::string(platformErrorDomain), code, std::move(description)};
}

void XPCConnection::setConnectPatience(double patience, timers::TimerService* timers) {
    connectPatience_ = patience;
    connectTimers_ = timers;
}

void XPCConnection::resume() {
    if (state_ != State::suspended) return;
    const std::string service = socketPath_.string();
    if (!requirementText_) {
        close(State::invalidated, failure(connectionInvalid, "No code-signing requirement set for " + service));
        return;
    }
    try {
        requirement_ = codesign::CodeRequirement::parse(*requirementText_);
    } catch (const codesign::CodeRequirementError& error) {
        close(State::invalidated,
              failure(connectionInvalid, std::string("Invalid code-signing requirement: ") + error.what()));
        return;
    }
    connect();
}

void XPCConnection::connect() {
    const std::string service = socketPath_.string();
    auto connected = connectSeqPacket(socketPath_);
    if (!connected.ok()) {
        const SystemCallError& error = connected.error();
        if (error.call == "connect" && error.code == EAGAIN && connectAgainLater()) return;
        close(State::invalidated, failure(connectionInvalid, "Cannot " + std::string(error.call) + " to " + service +
                                                                 ": " + errnoText(error.code)));
        return;
    }
    fd_ = std::move(connected).value();
    const auto credentials = peerCredentials(fd_.get());
    if (!credentials.ok()) {
        close(State::invalidated,
              failure(connectionInvalid, failedTo("read the peer credentials of", service, credentials.error().code)));
        return;
    }
    peer_ = credentials.value();
    if (const auto rejection =
            verifier_ ? verifier_->rejection(*peer_, *requirement_) : std::optional<std::string>("no peer verifier")) {
        close(State::invalidated,
              failure(connectionInvalid, "The service at " + service + " was refused: " + *rejection));
        return;
    }
    state_ = State::awaitingAcceptance;
    reader_ = timers::DescriptorWatch::readable(loop_, fd_.get(), [this] { readable(); });
    if (outbox_.empty()) return;
    // The requests sent while connecting go out now, or as the socket has room.
    writable();
    if (!isOpen() || outbox_.empty()) return;
    writer_ = timers::DescriptorWatch::writable(loop_, fd_.get(), [this] { writable(); });
    if (!writer_.isWatching())
        close(State::invalidated,
              failure(connectionInvalid, "The service at " + service + " is not reading its requests"));
}

bool XPCConnection::connectAgainLater() {
    // 5 ms, then twice the pause before, up to a tenth of a second: the queue empties as fast as
    // the service accepts, and a waiting client is quickly in.
    constexpr double firstPause = 0.005;
    constexpr double longestPause = 0.1;
    const double pause = state_ == State::connecting ? std::min(2 * lastPause_, longestPause) : firstPause;
    if (connectPauses_ + pause > connectPatience_) return false;
    timers::TimerService& timerService = connectTimers_ ? *connectTimers_ : loop_;
    state_ = State::connecting;
    connectPauses_ += pause;
    lastPause_ = pause;
    // The timers may fire on another thread: the attempt itself is made on the loop.
    nextConnect_ = timers::ScheduledTimer(timerService, pause, [executor = loop_.handle(), weak = weak_from_this()] {
        executor->post([weak] {
            if (const auto self = weak.lock(); self && self->state_ == State::connecting) self->connect();
        });
    });
    return true;
}

XPCConnection::RequestID XPCConnection::send(std::string_view method, const json::Value& args, ReplyHandler onReply,
                                             ErrorHandler onError) {
    const RequestID id = nextID_++;
    std::string packet = encodeRequest(id, method, args); // throws before anything is recorded
    if (state_ == State::connecting) {
        if (!outbox_.hold(std::move(packet))) {
            postError(std::move(onError), failure(connectionInvalid, "Too many requests wait for the connection to " +
                                                                         socketPath_.string()));
            return id;
        }
        pending_.emplace(id, Pending{std::move(onReply), std::move(onError)});
        return id;
    }
    if (!isOpen()) {
        postError(std::move(onError),
                  endError_ ? *endError_ : failure(connectionInvalid, "The connection was not resumed"));
        return id;
    }
    const PacketOutbox::Result sent = outbox_.send(fd_.get(), std::move(packet), true);
    switch (sent.status) {
    case PacketOutbox::Status::sent:
        break;
    case PacketOutbox::Status::queued:
        if (!writer_.isWatching())
            writer_ = timers::DescriptorWatch::writable(loop_, fd_.get(), [this] { writable(); });
        if (!writer_.isWatching()) {
            // This loop cannot tell when the socket has room again: the request cannot go out.
            pending_.emplace(id, Pending{std::move(onReply), std::move(onError)});
            close(State::invalidated, failure(connectionInvalid, "The service at " + socketPath_.string() +
                                                                     " is not reading its requests"));
            return id;
        }
        break;
    case PacketOutbox::Status::full:
        postError(std::move(onError), failure(connectionInvalid, "The service at " + socketPath_.string() +
                                                                     " is not reading its requests"));
        return id;
    case PacketOutbox::Status::failed:
        pending_.emplace(id, Pending{std::move(onReply), std::move(onError)});
        peerClosed(sent.error);
        return id;
    }
    pending_.emplace(id, Pending{std::move(onReply), std::move(onError)});
    return id;
}

void XPCConnection::writable() {
    const auto self = shared_from_this();
    const PacketOutbox::Result flushed = outbox_.flush(fd_.get());
    if (flushed.status == PacketOutbox::Status::failed) {
        peerClosed(flushed.error);
        return;
    }
    if (flushed.status == PacketOutbox::Status::sent) writer_.reset();
}

void XPCConnection::abandon(RequestID id) { pending_.erase(id); }

void XPCConnection::invalidate() {
    if (state_ == State::invalidated) return;
    close(State::invalidated,
          failure(connectionInvalid, "The connection to " + socketPath_.string() + " was invalidated"));
}

void XPCConnection::readable() {
    // Handlers may drop the last other reference to this connection.
    const auto self = shared_from_this();
    for (int i = 0; i < packetsPerWakeup && isOpen(); ++i) {
        const Received received = receivePacket(fd_.get(), buffer_);
        switch (received.status) {
        case Received::Status::wouldBlock:
            return;
        case Received::Status::closed:
        case Received::Status::failed:
            peerClosed(received.error);
            return;
        case Received::Status::oversize:
            close(State::invalidated,
                  failure(replyInvalid, "Invalid reply from " + socketPath_.string() + ": a message exceeds " +
                                            std::to_string(maxPacketSize) + " bytes"));
            return;
        case Received::Status::packet:
            if (!handlePacket(received.packet)) return;
            break;
        }
    }
}

bool XPCConnection::handlePacket(std::string_view packet) {
    if (state_ == State::awaitingAcceptance) {
        if (isAcceptedPacket(packet)) {
            state_ = State::accepted;
            return true;
        }
        if (const auto refusal = decodeRefusal(packet)) {
            refused(*refusal);
            return false;
        }
        close(State::invalidated, failure(replyInvalid, "Invalid reply from " + socketPath_.string() +
                                                            ": a message before the connection was accepted"));
        return false;
    }
    ReplyEnvelope envelope;
    try {
        envelope = decodeReply(packet);
    } catch (const json::DecodingError& error) {
        close(State::invalidated,
              failure(replyInvalid, "Invalid reply from " + socketPath_.string() + ": " + error.what()));
        return false;
    }
    const auto entry = pending_.find(envelope.id);
    if (entry == pending_.end()) return true; // a late reply to an abandoned request
    const ReplyHandler onReply = std::move(entry->second.onReply);
    pending_.erase(entry);
    onReply(envelope.reply);
    return isOpen();
}

void XPCConnection::refused(const ErrorObject& refusal) {
    close(State::invalidated, failure(codeSigningRequirementFailure,
                                      "The service at " + socketPath_.string() + " refused this program" +
                                          (refusal.description ? ": " + *refusal.description : std::string())));
}

void XPCConnection::peerClosed(int error) {
    if (state_ == State::awaitingAcceptance) {
        // A service that refuses this client says why before it closes. When a request of ours was
        // still unread there, the close shows first (a reset, or a failed send) and the refusal
        // waits behind it.
        const Received behind = receivePacket(fd_.get(), buffer_);
        if (behind.status == Received::Status::packet) {
            if (const auto refusal = decodeRefusal(behind.packet)) {
                refused(*refusal);
                return;
            }
        }
    }
    const std::string detail = error != 0 ? ": " + errnoText(error) : "";
    if (state_ == State::accepted)
        close(State::interrupted, failure(connectionInterrupted,
                                          "The connection to " + socketPath_.string() + " was interrupted" + detail));
    else
        close(State::invalidated, failure(connectionInvalid, "The service at " + socketPath_.string() +
                                                                 " refused the connection" + detail));
}

void XPCConnection::close(State end, ErrorObject error) {
    nextConnect_.cancel();
    reader_.reset();
    writer_.reset();
    fd_.reset();
    state_ = end;
    endError_ = error;
    std::map<RequestID, Pending> failed;
    failed.swap(pending_);
    std::function<void()> handler = end == State::interrupted ? onInterruption_ : std::move(onInvalidation_);
    if (end == State::invalidated) onInterruption_ = nullptr; // nothing follows an invalidation
    loop_.post([failed = std::move(failed), error = std::move(error), handler = std::move(handler)] {
        for (const auto& [id, request] : failed)
            if (request.onError) request.onError(error);
        if (handler) handler();
    });
}

void XPCConnection::postError(ErrorHandler handler, ErrorObject error) {
    if (!handler) return;
    loop_.post([handler = std::move(handler), error = std::move(error)] { handler(error); });
}

} // namespace lumivale::xpc
