#include "Platform/XPC/XPCListener.h"

#include "Platform/XPC/SeqPacketSocket.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cerrno>
#include <cstring>

namespace lumivale::xpc {

namespace {

std::string failure(const std::string& what, const std::filesystem::path& path, int error) {
    return what + " " + path.string() + ": " + errnoText(error);
}

} // namespace

XPCListener::XPCListener(EventLoop& loop, std::filesystem::path socketPath,
                         std::shared_ptr<const codesign::PeerVerifier> verifier, Diagnostics diagnostics)
    : loop_(loop), socketPath_(std::move(socketPath)), verifier_(std::move(verifier)),
      diagnostics_(std::move(diagnostics)) {}

XPCListener::~XPCListener() {
    invalidate();
    const auto connections = std::move(registry_->connections);
    for (const auto& [raw, connection] : connections) connection->closeQuietly();
}

void XPCListener::setDelegate(Delegate delegate) { delegate_ = std::move(delegate); }

std::size_t XPCListener::connectionCount() const { return registry_->connections.size(); }

void XPCListener::prepareFolder() const {
    const std::filesystem::path folder = socketPath_.parent_path();
    if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST)
        throw XPCListenerError(failure("Cannot create", folder, errno));
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0) throw XPCListenerError(failure("Cannot inspect", folder, errno));
    // Whoever can write the folder can put their own socket in our place.
    if (!S_ISDIR(status.st_mode) || status.st_uid != ::geteuid() || (status.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        throw XPCListenerError("Unsafe socket folder " + folder.string() +
                               ": it must be a directory of this user that no one else can write");
}

void XPCListener::removeStaleSocket() const {
    struct stat status {};
    if (::lstat(socketPath_.c_str(), &status) != 0) {
        if (errno == ENOENT) return;
        throw XPCListenerError(failure("Cannot inspect", socketPath_, errno));
    }
    if (!S_ISSOCK(status.st_mode)) throw XPCListenerError("Not a socket: " + socketPath_.string());
    // A socket that still answers belongs to a running service: never take it over.
    const ConnectResult probe = connectSeqPacket(socketPath_);
    if (probe.fd) throw XPCListenerError("Another service is listening on " + socketPath_.string());
    if (::unlink(socketPath_.c_str()) != 0 && errno != ENOENT)
        throw XPCListenerError(failure("Cannot remove the stale socket", socketPath_, errno));
}

void XPCListener::resume() {
    if (fd_) return;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socketPath_.native().empty() || socketPath_.native().size() >= sizeof address.sun_path)
        throw XPCListenerError(failure("Cannot listen on", socketPath_, ENAMETOOLONG));
    std::memcpy(address.sun_path, socketPath_.c_str(), socketPath_.native().size() + 1);

    prepareFolder();
    removeStaleSocket();
    UniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd) throw XPCListenerError(failure("Cannot create a socket for", socketPath_, errno));
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        throw XPCListenerError(failure("Cannot bind", socketPath_, errno));
    struct stat bound {};
    if (::chmod(socketPath_.c_str(), 0666) != 0 || ::lstat(socketPath_.c_str(), &bound) != 0) {
        const int error = errno;
        ::unlink(socketPath_.c_str());
        throw XPCListenerError(failure("Cannot open up", socketPath_, error));
    }
    if (::listen(fd.get(), SOMAXCONN) != 0) {
        const int error = errno;
        ::unlink(socketPath_.c_str());
        throw XPCListenerError(failure("Cannot listen on", socketPath_, error));
    }
    reserveFd_.reset(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    boundSocket_ = std::make_pair(bound.st_dev, bound.st_ino);
    fd_ = std::move(fd);
    reader_ = loop_.addReader(fd_.get(), [this] { acceptable(); });
}

void XPCListener::invalidate() {
    if (reader_) loop_.removeReader(*reader_);
    reader_.reset();
    if (!fd_) return;
    fd_.reset();
    // Remove the socket only while it is still ours, not one a successor has bound since.
    struct stat status {};
    if (boundSocket_ && ::lstat(socketPath_.c_str(), &status) == 0 && status.st_dev == boundSocket_->first &&
        status.st_ino == boundSocket_->second)
        ::unlink(socketPath_.c_str());
    boundSocket_.reset();
}

void XPCListener::acceptable() {
    for (int i = 0; i < 16 && fd_; ++i) {
        UniqueFd peerFd(::accept4(fd_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (!peerFd) {
            const int error = errno;
            if (error == EAGAIN || error == EWOULDBLOCK || error == EINTR || error == ECONNABORTED) return;
            if ((error == EMFILE || error == ENFILE) && reserveFd_) {
                // Out of descriptors: the pending peer would keep the socket readable and the loop
                // spinning. Use the reserve to accept it and drop it at once.
                reserveFd_.reset();
                UniqueFd dropped(::accept4(fd_.get(), nullptr, nullptr, SOCK_CLOEXEC));
                reserveFd_.reset(::open("/dev/null", O_RDONLY | O_CLOEXEC));
                if (diagnostics_) diagnostics_("Dropped a connection: " + errnoText(error));
                continue;
            }
            if (diagnostics_) diagnostics_(failure("Cannot accept on", socketPath_, error));
            return;
        }
        const CredentialsResult credentials = peerCredentials(peerFd.get());
        if (!credentials.credentials) {
            if (diagnostics_) diagnostics_("Dropped a connection without credentials: " + errnoText(credentials.error));
            continue;
        }
        std::weak_ptr<Registry> registry = registry_;
        auto connection = std::shared_ptr<XPCServerConnection>(new XPCServerConnection(
            loop_, std::move(peerFd), *credentials.credentials, verifier_, diagnostics_,
            [registry](XPCServerConnection* ended) {
                if (const auto alive = registry.lock()) alive->connections.erase(ended);
            }));
        registry_->connections.emplace(connection.get(), connection);
        bool accepted = false;
        try {
            accepted = delegate_ && delegate_(connection);
        } catch (const std::exception& error) { // never into the event loop
            if (diagnostics_) diagnostics_(std::string("The listener's delegate failed: ") + error.what());
        }
        if (accepted)
            connection->resume(); // does nothing when the delegate resumed it already
        else
            connection->invalidate();
    }
}

} // namespace lumivale::xpc
