// Test double of the state reporter: records every published report.
#pragma once

#include "LumivaleController/Ports/StateReporter.h"

#include <vector>

namespace lumivale::doubles {

class RecordingStateReporter final : public StateReporter {
public:
    std::vector<AppStateReport> published;

    void publish(const AppStateReport& report) override { published.push_back(report); }
};

} // namespace lumivale::doubles
