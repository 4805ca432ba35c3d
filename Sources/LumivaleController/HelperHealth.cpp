#include "LumivaleController/HelperHealth.h"

#include "LumivaleController/Async/HelperOutcome.h"

namespace lumivale {

HelperHealth::HelperHealth(HelperGateway& gateway, std::function<void()> changed)
    : gateway_(gateway), changed_(std::move(changed)) {}

bool HelperHealth::isRecheckDue(Date now) const {
    return !lastCheckAt_ || *lastCheckAt_ > now || now - *lastCheckAt_ >= recheckInterval;
}

async::Task<std::optional<HelperStatus>> HelperHealth::refresh(Date now) {
    lastCheckAt_ = now;
    auto outcome = co_await async::helperOutcome(gateway_.status());
    if (!outcome.ok()) {
        noteFailure(outcome.error());
        co_return std::nullopt;
    }
    HelperStatus status = std::move(outcome).value();
    set(HelperReachability::reachable(status));
    co_return status;
}

void HelperHealth::noteFailure(const HelperError& error) {
    switch (error.code()) {
    case HelperErrorCode::connectionFailed:
        set(HelperReachability::missing());
        break;
    case HelperErrorCode::versionMismatch:
        set(HelperReachability::incompatible());
        break;
    case HelperErrorCode::clientRefused:
        // The helper runs but will not serve this application: no status will come to say otherwise.
        set(HelperReachability::failed(error.code()));
        break;
    default:
        // One failed call does not make a running helper unreachable; the next status read decides.
        if (!reachability_.isReachable()) set(HelperReachability::failed(error.code()));
        break;
    }
}

void HelperHealth::floorPushed(std::int64_t floor) {
    const auto* status = reachability_.status();
    if (!status) return;
    HelperStatus updated = *status;
    updated.emergencyFloorPercent = floor;
    set(HelperReachability::reachable(std::move(updated)));
}

void HelperHealth::set(HelperReachability reachability) {
    if (reachability == reachability_) return;
    reachability_ = std::move(reachability);
    if (changed_) changed_();
}

} // namespace lumivale
