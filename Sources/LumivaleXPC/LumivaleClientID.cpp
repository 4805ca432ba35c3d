#include "LumivaleXPC/LumivaleClientID.h"

namespace lumivale::LumivaleClientID {

std::string cli(std::int32_t pid) { return "cli." + std::to_string(pid); }

} // namespace lumivale::LumivaleClientID
