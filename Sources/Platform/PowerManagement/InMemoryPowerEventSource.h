// A unit-test double of PowerEventSource: post() delivers an event at once while the source is
// started, and drops it otherwise.
#pragma once

#include "Platform/PowerManagement/PowerEventSource.h"

#include <utility>

namespace lumivale {

class InMemoryPowerEventSource final : public PowerEventSource {
public:
    void start(timers::EventLoop&, Deliver deliver) override { deliver_ = std::move(deliver); }
    void stop() override { deliver_ = nullptr; }

    void post(const PowerEvent& event) {
        if (deliver_) deliver_(event);
    }
    bool isStarted() const { return deliver_ != nullptr; }

private:
    Deliver deliver_;
};

} // namespace lumivale
