// lumivale-simctl: drives a simulated machine from scripts; the work is runSimulatedMachineTool's.
#include "Platform/PowerManagement/SimulatedMachineTool.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    return lumivale::runSimulatedMachineTool(arguments, std::cout, std::cerr);
}
