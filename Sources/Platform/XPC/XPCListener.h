// The service end of a named service: listens on its socket and hands every connecting peer, with
// the credentials the kernel recorded for it, to the delegate, which configures and resumes the
// connection (or declines it). The listener keeps each connection until it is invalidated.
//
// It runs on an EventLoop (sd-event in the helper daemon, PollEventLoop in tests); all its members
// are called on that loop's thread.
#pragma once

#include "Platform/CodeSigning/PeerVerifier.h"
#include "Platform/FileDescriptor/BoundSocketPath.h"
#include "Platform/FileDescriptor/UniqueFd.h"
#include "Platform/Timers/DescriptorWatch.h"
#include "Platform/Timers/ScheduledTimer.h"
#include "Platform/XPC/XPCServerConnection.h"

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace lumivale::xpc {

// The listener cannot serve its socket; the message names the path and the errno text.
class XPCListenerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class XPCListener {
public:
    // Returns whether the connection is accepted. The listener resumes an accepted connection that
    // the delegate left suspended, and invalidates a declined one.
    using Delegate = std::function<bool(const std::shared_ptr<XPCServerConnection>& connection)>;

    // `verifier` judges each peer against the requirement its connection is given.
    XPCListener(timers::EventLoop& loop, std::filesystem::path socketPath,
                std::shared_ptr<const codesign::PeerVerifier> verifier, Diagnostics diagnostics = {});
    ~XPCListener(); // invalidates the listener and every connection, running no handler
    XPCListener(const XPCListener&) = delete;
    XPCListener& operator=(const XPCListener&) = delete;

    void setDelegate(Delegate delegate);
    // At most this many connections at once, shared fairly between users (ConnectionShares.h): at
    // the limit, a peer of a user holding fewer than the user holding the most gets in and that
    // user's newest connection is closed; any other peer is accepted and closed at once.
    // Unlimited by default.
    void setConnectionLimit(std::size_t limit) { connectionLimit_ = limit; }

    // Starts listening. The socket's folder is created (mode 0755) when missing and must belong to
    // this user and be writable by no one else; a stale socket is replaced, a live one is not.
    // The socket itself is open to every local user: peers are judged by their requirement.
    // Throws XPCListenerError.
    void resume();
    // Stops accepting and removes the socket; connections already made stay.
    void invalidate();

    std::size_t connectionCount() const;

private:
    struct Registry {
        struct Entry {
            std::shared_ptr<XPCServerConnection> connection;
            std::uint64_t order; // in which the connections were accepted
        };
        std::map<XPCServerConnection*, Entry> connections;
        std::map<uid_t, std::size_t> heldByUser;
        std::uint64_t accepted = 0;

        void add(const std::shared_ptr<XPCServerConnection>& connection);
        void remove(XPCServerConnection* connection); // nothing when it is not there
        std::shared_ptr<XPCServerConnection> newestOf(uid_t user) const;
    };

    void acceptable();
    // Makes room at the limit for a peer of `newcomer`: closes the newest connection of `user`.
    void closeNewestOf(uid_t user, uid_t newcomer);
    void prepareFolder() const;
    void removeStaleSocket() const;
    // Accepting failed for want of descriptors or memory: drop one waiting peer with the spare
    // descriptor, then stop watching the socket for a while instead of spinning on it.
    void backOff(int error);
    void backOffEnded();
    // One line when accepting starts to fail or refuse for a new reason, one when it works again;
    // the peers refused in between are only counted.
    void refusing(const std::string& reason);
    void accepting();
    void watchSocket();

    timers::EventLoop& loop_;
    std::filesystem::path socketPath_;
    std::shared_ptr<const codesign::PeerVerifier> verifier_;
    Diagnostics diagnostics_;
    Delegate delegate_;
    UniqueFd fd_;
    UniqueFd reserveFd_; // given up to accept and drop a peer when we are out of descriptors
    double backOffSeconds_ = 0;
    std::optional<std::string> refusalReason_;
    std::uint64_t refusedPeers_ = 0;
    std::size_t connectionLimit_ = SIZE_MAX;
    std::shared_ptr<std::vector<char>> receiveBuffer_ = std::make_shared<std::vector<char>>();
    timers::DescriptorWatch reader_; // none while backing off
    timers::ScheduledTimer backOffEnd_;
    BoundSocketPath boundSocket_;
    std::shared_ptr<Registry> registry_ = std::make_shared<Registry>();
};

} // namespace lumivale::xpc
