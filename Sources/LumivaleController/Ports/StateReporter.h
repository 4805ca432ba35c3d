// Publishes the application's state for the command-line tool. Optional.
#pragma once

#include "LumivaleIntegrations/AppStateReport.h"

namespace lumivale {

class StateReporter {
public:
    virtual ~StateReporter() = default;

    // Makes the report readable by other processes in place of the previous one. Called whenever
    // the report changed or 60 s have passed since the last publication. Never fails visibly.
    virtual void publish(const AppStateReport& report) = 0;
};

} // namespace lumivale
