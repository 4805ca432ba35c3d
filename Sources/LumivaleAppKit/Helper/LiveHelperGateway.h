// The controller's road to the privileged helper on the live system: the application's one
// HelperClient, with what the controller does not know added here: the lease client ID "app",
// the time-to-live of 90 s on every acquire and renew, and on every release whether an external
// display is connected, asked afresh right before the request goes out.
//
// Confined to the main thread: the controller calls it there, the display hint runs there, and
// every request resumes there, where a failure is thrown as the client's HelperError unchanged.
// No retries, caching or time-outs of its own: the client applies its 5-second time-out and its
// version check.
#pragma once

#include "LumivaleController/Ports/HelperGateway.h"
#include "LumivaleXPC/HelperClient.h"
#include "Platform/Timers/TimerService.h"

#include <functional>

namespace lumivale {

class LiveHelperGateway final : public HelperGateway {
public:
    using ExternalDisplayHint = std::function<bool()>;

    // `client` and `main` must outlive the gateway. Without a hint the display sensor answers.
    LiveHelperGateway(HelperClient& client, timers::Executor& main, ExternalDisplayHint externalDisplayConnected = {});

    async::Task<> acquireLease(std::string reason) override;
    async::Task<> renewLease() override;
    async::Task<> releaseLease(bool forceSleepIfLidClosed) override;
    async::Task<HelperStatus> status() override;
    async::Task<> setEmergencyFloor(std::int64_t percent) override;
    // The client's connection losses; every call hands out the same stream.
    async::AsyncStream<HelperClientEvent> events() override { return events_; }

private:
    HelperClient& client_;
    timers::Executor& main_;
    ExternalDisplayHint externalDisplayConnected_;
    async::AsyncStream<HelperClientEvent> events_;
};

} // namespace lumivale
