#include "LumivaleCore/HelperPolicy.h"

#include "LumivaleCore/HelperEngineError.h"

#include <algorithm>

namespace lumivale {

HelperPolicy::HelperPolicy(std::int64_t emergencyFloorPercent, double forceSleepRetryInterval,
                           std::int64_t forceSleepMaxAttempts, double pendingSleepMaxAge, double restartGrace,
                           double goingDownSuppression)
    : forceSleepRetryInterval(forceSleepRetryInterval), forceSleepMaxAttempts(std::max<std::int64_t>(forceSleepMaxAttempts, 1)),
      pendingSleepMaxAge(pendingSleepMaxAge), restartGrace(restartGrace), goingDownSuppression(goingDownSuppression),
      emergencyFloorPercent_(emergencyFloorRange.clamp(emergencyFloorPercent)) {}

void HelperPolicy::setEmergencyFloor(std::int64_t percent) {
    if (!emergencyFloorRange.contains(percent))
        throw HelperEngineError(HelperEngineError::invalidEmergencyFloor);
    emergencyFloorPercent_ = percent;
}

bool HelperPolicy::isEmergency(const PowerSnapshot& power) const {
    return power.isBatteryDraining() && power.batteryPercent && *power.batteryPercent <= emergencyFloorPercent_;
}

std::optional<EmergencyCause> HelperPolicy::emergencyCause(const PowerSnapshot& power) const {
    if (isEmergency(power)) return EmergencyCause::batteryFloor;
    if (isThermalEmergency(power)) return EmergencyCause::thermal;
    return std::nullopt;
}

} // namespace lumivale
