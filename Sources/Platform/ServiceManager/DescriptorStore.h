// The service manager's store of descriptors that outlive one process of a service: what the
// process stores under a name is handed to the service's next process when it restarts (on
// request, after an upgrade or after a crash), and the manager closes it when the service stops
// for good. A lock held through a descriptor thus survives a restart of its holder, and still ends
// with the service. SystemdDescriptorStore is the implementation; InMemoryDescriptorStore the
// test double.
#pragma once

#include "Platform/FileDescriptor/UniqueFd.h"
#include "Platform/SystemError/Result.h"

#include <string>
#include <string_view>
#include <vector>

namespace lumivale {

struct NamedDescriptor {
    std::string name;
    UniqueFd fd;
};

// Why the store did not take a descriptor or let one go, with the system's reason.
struct DescriptorStoreError {
    std::string message;
    friend bool operator==(const DescriptorStoreError&, const DescriptorStoreError&) = default;
};

class DescriptorStore {
public:
    virtual ~DescriptorStore() = default;

    // What the previous process left in the store, each descriptor once: from then on the caller
    // owns the copy it was handed (the store keeps its own until removed).
    virtual std::vector<NamedDescriptor> takeHandedIn() = 0;
    // Stores a copy of `fd` under `name` (`fd` stays the caller's); returns once the manager holds it.
    // A failure leaves it unknown whether the manager took it (its answer may have been too late).
    virtual Result<void, DescriptorStoreError> store(std::string_view name, int fd) = 0;
    // Closes the manager's copies of everything stored under `name`; returns once it has. Removing
    // a name under which nothing is stored does nothing and succeeds.
    virtual Result<void, DescriptorStoreError> remove(std::string_view name) = 0;
};

} // namespace lumivale
