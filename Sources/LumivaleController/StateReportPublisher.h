// Writes the application's state report for other processes (the command-line tool reads it)
// through the state reporter, without rewriting it needlessly: a running timer counts in whole
// minutes, and a report of the same content as the last one is written again only once the last
// one is `interval` old. Without the port nothing is written.
#pragma once

#include "LumivaleController/Ports/StateReporter.h"
#include "LumivaleCore/Date.h"
#include "LumivaleIntegrations/AppStateReport.h"

#include <memory>
#include <optional>

namespace lumivale {

class StateReportPublisher {
public:
    static constexpr double interval = 60;

    explicit StateReportPublisher(std::shared_ptr<StateReporter> reporter);

    // Whether anything is written at all (the report need not be made otherwise).
    bool writes() const { return reporter_ != nullptr; }
    void publish(AppStateReport report, Date now);
    // The last report written.
    const std::optional<AppStateReport>& last() const { return last_; }

private:
    std::shared_ptr<StateReporter> reporter_;
    std::optional<AppStateReport> last_;
};

} // namespace lumivale
