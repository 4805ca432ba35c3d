#include "Platform/XPC/XPCListener.h"

#include "Platform/FileDescriptor/UnixSocketAddress.h"
#include "Platform/SystemError/ErrnoText.h"
#include "Platform/XPC/ConnectionShares.h"
#include "Platform/XPC/SeqPacketSocket.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace lumivale::xpc {

namespace {

// Accepting pauses for this long after it failed, doubling while it keeps failing.
constexpr double firstBackOff = 0.1;
constexpr double longestBackOff = 2;

UniqueFd openSpare() { return UniqueFd(::open("/dev/null", O_RDONLY | O_CLOEXEC)); }

} // namespace

XPCListener::XPCListener(timers::EventLoop& loop, std::filesystem::path socketPath,
                         std::shared_ptr<const codesign::PeerVerifier> verifier, Diagnostics diagnostics)
    : loop_(loop), socketPath_(std::move(socketPath)), verifier_(std::move(verifier)),
      diagnostics_(std::move(diagnostics)) {}

XPCListener::~XPCListener() {
    invalidate();
    const auto connections = std::move(registry_->connections);
    for (const auto& [raw, entry] : connections) entry.connection->closeQuietly();
}

void XPCListener::Registry::add(const std::shared_ptr<XPCServerConnection>& connection) {
    connections.emplace(connection.get(), Entry{connection, ++accepted});
    ++heldByUser[connection->peer().uid];
}

void XPCListener::Registry::remove(XPCServerConnection* connection) {
    const auto found = connections.find(connection);
    if (found == connections.end()) return;
    const auto held = heldByUser.find(connection->peer().uid);
    if (held != heldByUser.end() && --held->second == 0) heldByUser.erase(held);
    connections.erase(found);
}

std::shared_ptr<XPCServerConnection> XPCListener::Registry::newestOf(uid_t user) const {
    const Entry* newest = nullptr;
    for (const auto& [raw, entry] : connections)
        if (raw->peer().uid == user && (!newest || entry.order > newest->order)) newest = &entry;
    return newest ? newest->connection : nullptr;
}

void XPCListener::closeNewestOf(uid_t user, uid_t newcomer) {
    const auto victim = registry_->newestOf(user);
    if (!victim) return;
    registry_->remove(victim.get());
    if (diagnostics_)
        diagnostics_("Connection limit of " + std::to_string(connectionLimit_) + " reached: closed the newest of uid " +
                     std::to_string(user) + "'s connections (pid " + std::to_string(victim->processIdentifier()) +
                     ") to let in uid " + std::to_string(newcomer));
    victim->invalidate();
}

void XPCListener::setDelegate(Delegate delegate) { delegate_ = std::move(delegate); }

std::size_t XPCListener::connectionCount() const { return registry_->connections.size(); }

void XPCListener::prepareFolder() const {
    const std::filesystem::path folder = socketPath_.parent_path();
    if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST)
        throw XPCListenerError(failedTo("create", folder.native(), errno));
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0) throw XPCListenerError(failedTo("inspect", folder.native(), errno));
    // Whoever can write the folder can put their own socket in our place.
    if (!S_ISDIR(status.st_mode) || status.st_uid != ::geteuid() || (status.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        throw XPCListenerError("Unsafe socket folder " + folder.string() +
                               ": it must be a directory of this user that no one else can write");
}

void XPCListener::removeStaleSocket() const {
    struct stat status {};
    if (::lstat(socketPath_.c_str(), &status) != 0) {
        if (errno == ENOENT) return;
        throw XPCListenerError(failedTo("inspect", socketPath_.native(), errno));
    }
    if (!S_ISSOCK(status.st_mode)) throw XPCListenerError("Not a socket: " + socketPath_.string());
    // A socket that still answers belongs to a running service: never take it over. One whose queue
    // of connections is full (EAGAIN) is as alive; only a refusal says nobody listens.
    if (const auto probe = connectSeqPacket(socketPath_); probe.ok() || probe.error().code == EAGAIN)
        throw XPCListenerError("Another service is listening on " + socketPath_.string());
    if (::unlink(socketPath_.c_str()) != 0 && errno != ENOENT)
        throw XPCListenerError(failedTo("remove the stale socket", socketPath_.native(), errno));
}

void XPCListener::resume() {
    if (fd_) return;
    if (!unixSocketAddress(socketPath_))
        throw XPCListenerError(failedTo("listen on", socketPath_.native(), ENAMETOOLONG));

    prepareFolder();
    removeStaleSocket();
    UniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd) throw XPCListenerError(failedTo("create a socket for", socketPath_.native(), errno));
    // From here on, a failure removes the socket file again as `bound` goes.
    auto bound = BoundSocketPath::bind(fd.get(), socketPath_);
    if (!bound.ok()) throw XPCListenerError(bound.error().about(socketPath_.native()));
    if (::chmod(socketPath_.c_str(), 0666) != 0)
        throw XPCListenerError(failedTo("open up", socketPath_.native(), errno));
    if (::listen(fd.get(), SOMAXCONN) != 0) throw XPCListenerError(failedTo("listen on", socketPath_.native(), errno));
    reserveFd_ = openSpare();
    boundSocket_ = std::move(bound).value();
    fd_ = std::move(fd);
    watchSocket();
}

void XPCListener::watchSocket() {
    if (!reader_.isWatching() && fd_)
        reader_ = timers::DescriptorWatch::readable(loop_, fd_.get(), [this] { acceptable(); });
}

void XPCListener::invalidate() {
    reader_.reset();
    backOffEnd_.cancel();
    if (!fd_) return;
    fd_.reset();
    // Remove the socket only while it is still ours, not one a successor has bound since.
    if (const int error = boundSocket_.remove(); error != 0 && diagnostics_)
        diagnostics_(failedTo("remove", socketPath_.native(), error));
}

void XPCListener::refusing(const std::string& reason) {
    ++refusedPeers_;
    if (refusalReason_ == reason) return;
    if (diagnostics_) diagnostics_(reason + "; refusing connections until that changes");
    refusalReason_ = reason;
}

void XPCListener::accepting() {
    backOffSeconds_ = 0;
    if (!refusalReason_) return;
    if (diagnostics_)
        diagnostics_("Accepting connections again after " + std::to_string(refusedPeers_) + " refusal(s)");
    refusalReason_.reset();
    refusedPeers_ = 0;
}

void XPCListener::backOff(int error) {
    if (error == EMFILE || error == ENFILE) {
        // The spare descriptor makes room to accept the peer at the head of the queue and tell it
        // no by closing it; the spare is reopened at once, and again on every later attempt,
        // should another thread have taken its number in between.
        if (reserveFd_) {
            reserveFd_.reset();
            UniqueFd dropped(::accept4(fd_.get(), nullptr, nullptr, SOCK_CLOEXEC));
            dropped.reset();
        }
        if (!reserveFd_) reserveFd_ = openSpare();
    }
    refusing(failedTo("accept on", socketPath_.native(), error));
    backOffSeconds_ = backOffSeconds_ == 0 ? firstBackOff : std::min(backOffSeconds_ * 2, longestBackOff);
    // The loop's own timer: arming it takes no descriptor, of which there may be none left.
    reader_.reset();
    backOffEnd_ = timers::ScheduledTimer(loop_, backOffSeconds_, [this] { backOffEnded(); });
}

void XPCListener::backOffEnded() {
    backOffEnd_.cancel();
    watchSocket();
}

void XPCListener::acceptable() {
    for (int i = 0; i < 16 && reader_.isWatching(); ++i) {
        UniqueFd peerFd(::accept4(fd_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (!peerFd) {
            const int error = errno;
            if (error == EAGAIN || error == EWOULDBLOCK || error == EINTR) return;
            if (error == ECONNABORTED) continue; // that peer gave up; the next may not have
            backOff(error);
            return;
        }
        if (!reserveFd_) reserveFd_ = openSpare();
        const auto credentials = peerCredentials(peerFd.get());
        if (!credentials.ok()) {
            if (diagnostics_)
                diagnostics_("Dropped a connection without credentials: " + errnoText(credentials.error().code));
            continue;
        }
        const uid_t user = credentials.value().uid;
        const ShareDecision share = admitPeer(registry_->heldByUser, connectionLimit_, user);
        if (share.kind == ShareDecision::Kind::refuse) {
            refusing("Connection limit of " + std::to_string(connectionLimit_) + " reached");
            continue; // closing the socket tells the peer
        }
        if (share.kind == ShareDecision::Kind::acceptClosingOneOf) closeNewestOf(share.closeOneOf, user);
        accepting();
        std::weak_ptr<Registry> registry = registry_;
        auto connection = std::shared_ptr<XPCServerConnection>(new XPCServerConnection(
            loop_, std::move(peerFd), credentials.value(), verifier_, diagnostics_,
            [registry](XPCServerConnection* ended) {
                if (const auto alive = registry.lock()) alive->remove(ended);
            },
            receiveBuffer_));
        registry_->add(connection);
        bool accepted = false;
        try {
            accepted = delegate_ && delegate_(connection);
        } catch (const std::exception& error) { // never into the event loop
            if (diagnostics_) diagnostics_(failedTo("accept", "a connection in the listener's delegate", error.what()));
        }
        if (accepted) connection->resume(); // does nothing when the delegate resumed it already
        else connection->invalidate();
    }
}

} // namespace lumivale::xpc
