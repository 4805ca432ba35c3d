#include "LumivaleCore/SessionEndReason.h"

namespace lumivale {

bool SessionEndReason::isSafetyStop() const {
    return !(std::holds_alternative<UserStopped>(value) || std::holds_alternative<TimerElapsed>(value) ||
             std::holds_alternative<AutoIdle>(value) || std::holds_alternative<CommandFinished>(value));
}

} // namespace lumivale
