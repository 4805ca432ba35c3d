// The Data folder beside a test program's sources, compiled into the program (LUMIVALE_TEST_DATA,
// set for every test suite) so that it finds its files whether CTest or a person runs it.
#pragma once

#include <filesystem>

namespace lumivale::testing {

inline std::filesystem::path testDataFolder() { return LUMIVALE_TEST_DATA; }

} // namespace lumivale::testing
