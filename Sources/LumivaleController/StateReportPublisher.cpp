#include "LumivaleController/StateReportPublisher.h"

#include <cmath>
#include <utility>

namespace lumivale {

StateReportPublisher::StateReportPublisher(std::shared_ptr<StateReporter> reporter) : reporter_(std::move(reporter)) {}

void StateReportPublisher::publish(AppStateReport report, Date now) {
    if (!reporter_) return;
    // Whole minutes, rounded up, so a running timer does not change the file on every evaluation.
    if (report.remaining) report.remaining = std::ceil(*report.remaining / 60.0) * 60.0;
    // A clock set back gives a negative age, which counts as recent.
    if (last_ && now - last_->updatedAt < interval && last_->sameContent(report)) return;
    last_ = report;
    reporter_->publish(report);
}

} // namespace lumivale
