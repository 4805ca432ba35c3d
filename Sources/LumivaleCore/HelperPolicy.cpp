#include "LumivaleCore/HelperPolicy.h"

#include "LumivaleCore/HelperEngineError.h"

#include <algorithm>

namespace lumivale {

HelperPolicy::HelperPolicy(const Settings& settings)
    : forceSleepRetryInterval(settings.forceSleepRetryInterval),
      forceSleepMaxAttempts(std::max<std::int64_t>(settings.forceSleepMaxAttempts, 1)),
      pendingSleepMaxAge(settings.pendingSleepMaxAge), restartGrace(settings.restartGrace),
      goingDownSuppression(settings.goingDownSuppression),
      emergencyFloorPercent_(emergencyFloorRange.clamp(settings.emergencyFloorPercent)) {}

void HelperPolicy::setEmergencyFloor(std::int64_t percent) {
    if (!emergencyFloorRange.contains(percent)) throw HelperEngineError(HelperEngineError::invalidEmergencyFloor);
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
