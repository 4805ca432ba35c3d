#include "Platform/ServiceManager/SystemdDescriptorStore.h"

#include "Platform/SystemError/ErrnoText.h"

#include <fcntl.h>
#include <systemd/sd-daemon.h>

#include <algorithm>
#include <cstdlib>

namespace lumivale {

SystemdDescriptorStore::SystemdDescriptorStore(std::vector<NamedDescriptor> handedIn,
                                               std::chrono::microseconds barrierTimeout)
    : handedIn_(std::move(handedIn)), barrierTimeout_(barrierTimeout) {}

std::vector<NamedDescriptor> SystemdDescriptorStore::listenedDescriptors() {
    char** names = nullptr;
    const int count = sd_listen_fds_with_names(1, &names);
    std::vector<NamedDescriptor> descriptors;
    for (int i = 0; i < std::max(count, 0); ++i) {
        const int fd = SD_LISTEN_FDS_START + i;
        // Handed in without close-on-exec; no child of ours may inherit them.
        if (const int flags = ::fcntl(fd, F_GETFD); flags >= 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
        descriptors.push_back(NamedDescriptor{names && names[i] ? names[i] : "", UniqueFd{fd}});
    }
    if (names) {
        for (char** name = names; *name; ++name) std::free(*name);
        std::free(names);
    }
    return descriptors;
}

bool SystemdDescriptorStore::isValidName(std::string_view name) {
    return !name.empty() && name.size() <= 255 &&
           std::all_of(name.begin(), name.end(), [](char c) { return c > ' ' && c < 0x7f && c != ':'; });
}

std::vector<NamedDescriptor> SystemdDescriptorStore::takeHandedIn() { return std::exchange(handedIn_, {}); }

Result<void, DescriptorStoreError> SystemdDescriptorStore::notify(const std::string& message, const int* fds,
                                                                  unsigned count, std::string_view what) {
    int r = sd_pid_notify_with_fds(0, 0, message.c_str(), fds, count);
    if (r == 0) return DescriptorStoreError{failedTo("send", what, "no service manager listens")};
    if (r < 0) return DescriptorStoreError{failedTo("send", what, -r)};
    // The manager acts on messages in order: once the barrier passes, it holds or has closed the
    // descriptor, so a lock it let go is gone from its side and one it took survives our exit.
    r = sd_notify_barrier(0, static_cast<std::uint64_t>(barrierTimeout_.count()));
    if (r <= 0)
        return DescriptorStoreError{failedTo("wait for the service manager after", what, r == 0 ? ENOTCONN : -r)};
    return {};
}

Result<void, DescriptorStoreError> SystemdDescriptorStore::store(std::string_view name, int fd) {
    if (!isValidName(name)) return DescriptorStoreError{"Invalid descriptor name '" + std::string(name) + "'"};
    return notify("FDSTORE=1\nFDNAME=" + std::string(name), &fd, 1, "FDSTORE of " + std::string(name));
}

Result<void, DescriptorStoreError> SystemdDescriptorStore::remove(std::string_view name) {
    if (!isValidName(name)) return DescriptorStoreError{"Invalid descriptor name '" + std::string(name) + "'"};
    return notify("FDSTOREREMOVE=1\nFDNAME=" + std::string(name), nullptr, 0, "FDSTOREREMOVE of " + std::string(name));
}

} // namespace lumivale
