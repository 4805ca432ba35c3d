// The Linux notification center: the receiver's datagram socket in the channel folder, with the
// observers registered on it. The owner's event loop watches fd() and calls dispatchPending() when it
// is readable, on the thread that owns the observers. Datagrams from another user, larger than the
// limit or not in the channel's format are dropped; the others reach the observers with their
// sender's process ID from the kernel's credentials.
#pragma once

#include "Platform/DistributedNotifications/NotificationCenter.h"
#include "Platform/DistributedNotifications/ObserverTable.h"
#include "Platform/FileDescriptor/BoundSocketPath.h"
#include "Platform/FileDescriptor/UniqueFd.h"

#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <vector>

namespace lumivale::notifications {

class DatagramNotificationCenter final : public NotificationCenter {
public:
    struct Counts {
        std::size_t dispatched = 0;
        std::size_t foreign = 0; // sent by another user, or without credentials
        std::size_t oversize = 0;
        std::size_t malformed = 0;
    };

    // Prepares the private folder (mode 0700, owned by `owner`), replaces a socket left behind by a
    // receiver that is gone and binds a new one. Throws ChannelError, also when another receiver is
    // still listening. Only datagrams sent by processes of `acceptedSender` are dispatched.
    explicit DatagramNotificationCenter(const std::filesystem::path& folder, uid_t owner = ::geteuid(),
                                        uid_t acceptedSender = ::geteuid());
    ~DatagramNotificationCenter() override; // removes its socket file

    DatagramNotificationCenter(const DatagramNotificationCenter&) = delete;
    DatagramNotificationCenter& operator=(const DatagramNotificationCenter&) = delete;

    int fd() const { return socket_.get(); }
    const std::filesystem::path& socketPath() const { return socketPath_; }

    // Receives what is waiting, without blocking, and dispatches it. Handles a bounded batch per call
    // so one busy sender cannot starve the event loop; the descriptor stays readable for the rest.
    void dispatchPending() noexcept;

    Observation addObserver(std::string name, Observer observer) override;

    std::size_t observerCount() const { return observers_.count(); }
    const Counts& counts() const { return counts_; }

private:
    std::filesystem::path socketPath_;
    UniqueFd socket_;
    BoundSocketPath boundSocket_; // removed with the centre while it is still ours
    uid_t acceptedSender_;
    ObserverTable observers_;
    std::vector<char> buffer_;
    Counts counts_;
};

} // namespace lumivale::notifications
