#include "LumivaleHelperKit/HelperDaemon.h"

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const bool underServiceManager = std::getenv("NOTIFY_SOCKET") != nullptr;
    return lumivale::HelperDaemon::main(arguments, underServiceManager, std::cout, std::cerr);
}
