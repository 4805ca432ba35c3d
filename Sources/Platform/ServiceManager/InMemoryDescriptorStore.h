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
    // Every call fails while set; or only the next `failingCalls` calls, which with
    // `failuresTakeEffect` are carried out all the same (the manager acted, its answer came late).
    std::optional<DescriptorStoreError> failure;
    int failingCalls = 0;
    bool failuresTakeEffect = false;
    std::vector<std::string> removals;

    std::vector<NamedDescriptor> takeHandedIn() override { return std::exchange(handedIn, {}); }

    Result<void, DescriptorStoreError> store(std::string_view name, int fd) override {
        const auto scripted = scriptedFailure();
        if (scripted && !failuresTakeEffect) return *scripted;
        UniqueFd copy{::fcntl(fd, F_DUPFD_CLOEXEC, 3)};
        if (!copy) return DescriptorStoreError{std::strerror(errno)};
        stored.push_back(NamedDescriptor{std::string(name), std::move(copy)});
        if (scripted) return *scripted;
        return {};
    }

    Result<void, DescriptorStoreError> remove(std::string_view name) override {
        const auto scripted = scriptedFailure();
        if (scripted && !failuresTakeEffect) return *scripted;
        removals.emplace_back(name);
        std::erase_if(stored, [name](const NamedDescriptor& descriptor) { return descriptor.name == name; });
        if (scripted) return *scripted;
        return {};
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

private:
    std::optional<DescriptorStoreError> scriptedFailure() {
        if (failure) return failure;
        if (failingCalls <= 0) return std::nullopt;
        --failingCalls;
        return DescriptorStoreError{"Failed to wait for the service manager: Connection timed out"};
    }
};

} // namespace lumivale
