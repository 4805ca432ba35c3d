/*
 * Builds the label on the first call; later calls return the same string.
 */
#include "LumivaleHelperKit/HelperLog.h"

#include "LumivaleXPC/LumivaleXPCConstants.h"

namespace lumivale::HelperLog {

const std::string& subsystem() {
    static const std::string value = LumivaleXPCConstants::helperLabel();
    return value;
}

} // namespace lumivale::HelperLog
