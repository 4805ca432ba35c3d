// A unit-test double of DescriptorStore: the manager's copies are public, failures can be scripted,
// and restartService() hands copies of what is stored to the next process as a restart would.
#pragma once

#include "Platform/ServiceManager/DescriptorStore.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace lumivale {

class InMemoryDescriptorStore final : public DescriptorStore {
public:
    std::vector<NamedDescriptor> stored;   // the manager's copies, in the order stored
    std::vector<NamedDescriptor> handedIn; // what the next takeHandedIn() returns
    std::optional<DescriptorStoreError> failure;
    std::vector<std::string> removals;

    std::vector<NamedDescriptor> takeHandedIn() override { return std::exchange(handedIn, {}); }

    std::optional<DescriptorStoreError> store(std::string_view name, int fd) override {
        if (failure) return failure;
        UniqueFd copy{::fcntl(fd, F_DUPFD_CLOEXEC, 3)};
        if (!copy) return DescriptorStoreError{std::strerror(errno)};
        stored.push_back(NamedDescriptor{std::string(name), std::move(copy)});
        return std::nullopt;
    }

    std::optional<DescriptorStoreError> remove(std::string_view name) override {
        if (failure) return failure;
        removals.emplace_back(name);
        std::erase_if(stored, [name](const NamedDescriptor& descriptor) { return descriptor.name == name; });
        return std::nullopt;
    }

    // The store as a restarted service's next process finds it.
    void restartService() {
        handedIn.clear();
        for (const auto& descriptor : stored)
            handedIn.push_back(
                NamedDescriptor{descriptor.name, UniqueFd{::fcntl(descriptor.fd.get(), F_DUPFD_CLOEXEC, 3)}});
    }

    // In alphabetical order.
    std::vector<std::string> storedNames() const {
        std::vector<std::string> names;
        for (const auto& descriptor : stored) names.push_back(descriptor.name);
        std::sort(names.begin(), names.end());
        return names;
    }
};

} // namespace lumivale
