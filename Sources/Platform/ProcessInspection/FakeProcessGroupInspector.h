// Test double of the process-group inspector: records the groups each pass asks about and answers
// as the test says, by default that every group asked about still has a live member.
#pragma once

#include "Platform/ProcessInspection/ProcessGroupInspector.h"

#include <functional>
#include <set>
#include <vector>

namespace lumivale::process {

class FakeProcessGroupInspector final : public ProcessGroupInspector {
public:
    std::set<pid_t> groupsWithLiveMembers(const std::set<pid_t>& groups) const override {
        passes.push_back(groups);
        return answer ? answer(groups) : groups;
    }

    // What a pass finds (a test may also let its clock run on in it, as a slow pass would).
    std::function<std::set<pid_t>(const std::set<pid_t>&)> answer;
    // The groups each pass asked about, in order.
    mutable std::vector<std::set<pid_t>> passes;
};

} // namespace lumivale::process
