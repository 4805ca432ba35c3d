#include "LumivaleAppKit/Helper/LiveHelperGateway.h"

#include "LumivaleController/Async/HelperRequest.h"
#include "LumivaleSensors/DisplaySensors.h"
#include "LumivaleXPC/LumivaleClientID.h"
#include "LumivaleXPC/LumivaleLeaseTiming.h"

namespace lumivale {

namespace {
const std::string clientID{LumivaleClientID::app};
} // namespace

LiveHelperGateway::LiveHelperGateway(HelperClient& client, timers::Executor& main,
                                     ExternalDisplayHint externalDisplayConnected)
    : client_(client), main_(main), externalDisplayConnected_(std::move(externalDisplayConnected)),
      events_(async::helperEvents(client.events(), main)) {
    if (!externalDisplayConnected_)
        externalDisplayConnected_ = [] { return DisplaySensors::externalDisplayConnected(); };
}

async::Task<> LiveHelperGateway::acquireLease(std::string reason) {
    co_await async::helperRequest<void>(main_, [this, &reason](auto done) {
        client_.acquireLease(clientID, LumivaleLeaseTiming::ttl, std::move(reason), std::move(done));
    });
}

async::Task<> LiveHelperGateway::renewLease() {
    co_await async::helperRequest<void>(
        main_, [this](auto done) { client_.renewLease(clientID, LumivaleLeaseTiming::ttl, std::move(done)); });
}

async::Task<> LiveHelperGateway::releaseLease(bool forceSleepIfLidClosed) {
    // The helper decides on the display state at the moment of release, so it is read right now.
    const bool externalDisplay = externalDisplayConnected_();
    co_await async::helperRequest<void>(main_, [this, forceSleepIfLidClosed, externalDisplay](auto done) {
        client_.releaseLease(clientID, forceSleepIfLidClosed, externalDisplay, std::move(done));
    });
}

async::Task<HelperStatus> LiveHelperGateway::status() {
    co_return co_await async::helperRequest<HelperStatus>(main_,
                                                          [this](auto done) { client_.status(std::move(done)); });
}

async::Task<> LiveHelperGateway::setEmergencyFloor(std::int64_t percent) {
    co_await async::helperRequest<void>(
        main_, [this, percent](auto done) { client_.setEmergencyFloor(percent, std::move(done)); });
}

} // namespace lumivale
