// Test double of the process activity: records the calls and whether an activity is held.
#pragma once

#include "LumivaleController/Ports/ProcessActivity.h"

#include <vector>

namespace lumivale::doubles {

class RecordingProcessActivity final : public ProcessActivity {
public:
    bool held = false;
    int begins = 0; // calls that began an activity
    int ends = 0;   // calls that ended one
    std::vector<std::string> reasons;

    void begin(const std::string& reason) override {
        if (held) return;
        held = true;
        ++begins;
        reasons.push_back(reason);
    }
    void end() override {
        if (!held) return;
        held = false;
        ++ends;
    }
};

} // namespace lumivale::doubles
