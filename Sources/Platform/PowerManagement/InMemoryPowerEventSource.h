// A unit-test double of PowerEventSource: post() queues an event and makes fd() readable.
#pragma once

#include "Platform/FileDescriptor/UniqueFd.h"
#include "Platform/PowerManagement/PowerEventSource.h"

#include <sys/eventfd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace lumivale {

class InMemoryPowerEventSource final : public PowerEventSource {
public:
    InMemoryPowerEventSource() : ready_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
        if (!ready_) throw std::system_error(errno, std::generic_category(), "eventfd");
    }

    void post(PowerEvent event) {
        queued_.push_back(std::move(event));
        std::uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(ready_.get(), &one, sizeof one);
    }

    int fd() const override { return ready_.get(); }
    std::vector<PowerEvent> readEvents() override {
        std::uint64_t count = 0;
        [[maybe_unused]] auto n = ::read(ready_.get(), &count, sizeof count);
        return std::exchange(queued_, {});
    }

private:
    UniqueFd ready_;
    std::vector<PowerEvent> queued_;
};

} // namespace lumivale
