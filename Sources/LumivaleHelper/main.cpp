#include "LumivaleHelperKit/HelperDaemon.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    return lumivale::HelperDaemon::main(arguments, std::cout, std::cerr);
}
