// systemd's descriptor store (the unit's FileDescriptorStoreMax=): "FDSTORE=1" and
// "FDSTOREREMOVE=1" messages with the descriptor's FDNAME= on the notification socket, each
// followed by a barrier so that the manager has acted on it before the call returns; the stored
// descriptors come back to the next process in LISTEN_FDS and LISTEN_FDNAMES.
#pragma once

#include "Platform/ServiceManager/DescriptorStore.h"

#include <chrono>

namespace lumivale {

class SystemdDescriptorStore final : public DescriptorStore {
public:
    // How long a barrier waits for the manager.
    static constexpr std::chrono::milliseconds defaultBarrierTimeout{2000};

    // `handedIn`: what this process received (listenedDescriptors()).
    explicit SystemdDescriptorStore(std::vector<NamedDescriptor> handedIn,
                                    std::chrono::microseconds barrierTimeout = defaultBarrierTimeout);

    // The descriptors the manager passed to this process through LISTEN_FDS and LISTEN_FDNAMES
    // (when LISTEN_PID names it), made close-on-exec; the three variables are removed from the
    // environment. Called once, in main.
    static std::vector<NamedDescriptor> listenedDescriptors();

    std::vector<NamedDescriptor> takeHandedIn() override;
    Result<void, DescriptorStoreError> store(std::string_view name, int fd) override;
    Result<void, DescriptorStoreError> remove(std::string_view name) override;

    // Printable ASCII but ':' (which separates LISTEN_FDNAMES), at most 255 characters.
    static bool isValidName(std::string_view name);

private:
    Result<void, DescriptorStoreError> notify(const std::string& message, const int* fds, unsigned count,
                                              std::string_view what);

    std::vector<NamedDescriptor> handedIn_;
    std::chrono::microseconds barrierTimeout_;
};

} // namespace lumivale
