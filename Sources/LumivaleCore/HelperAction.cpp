/*
 * Builds the step lists that HelperEngine puts into its decisions, with a verification after each
 * write and before each forced sleep, and the text form of a step.
 */
#include "LumivaleCore/HelperAction.h"

namespace lumivale {

std::vector<HelperAction> HelperAction::holdSequence() { return {setSleepDisabled(true), verifySleepDisabled(true)}; }

std::vector<HelperAction> HelperAction::clearSequence() {
    return {setSleepDisabled(false), verifySleepDisabled(false)};
}

std::vector<HelperAction> HelperAction::sleepSequence() { return {verifySleepDisabled(false), forceSleep()}; }

std::vector<HelperAction> HelperAction::clearAndSleepSequence() {
    return {setSleepDisabled(false), verifySleepDisabled(false), forceSleep()};
}

std::string HelperAction::description() const {
    // The value stored for this kind is just a filler false, so the text omits it.
    if (kind_ == Kind::forceSleep) return std::string(id());
    return std::string(id()) + (value_ ? "(true)" : "(false)");
}

} // namespace lumivale
