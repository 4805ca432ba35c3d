// The command-line tool lumivale-simctl, which creates and drives a simulated machine from
// scripts and tests.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace lumivale {

// `arguments` excludes the program name. Exit statuses: 0 done, 1 failed, 2 usage error,
// 3 an injected event found no helper watching the machine.
int runSimulatedMachineTool(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

} // namespace lumivale
