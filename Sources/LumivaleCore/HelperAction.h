// One step that the helper carries out against the system, and the fixed sequences in which the
// decision engine emits them.
#pragma once

#include "Platform/JSONCoding/StringEnum.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace lumivale {

class HelperAction {
public:
    enum class Kind {
        setSleepDisabled,    // write the power setting
        verifySleepDisabled, // read it back until it shows the expected value
        forceSleep,          // re-check that sleeping is still wanted, then put the system to sleep
    };

    // The case names, in declaration order; also the JSON member names.
    static constexpr std::array<std::string_view, 3> caseNames{"setSleepDisabled", "verifySleepDisabled", "forceSleep"};

    static constexpr HelperAction setSleepDisabled(bool value) { return {Kind::setSleepDisabled, value}; }
    static constexpr HelperAction verifySleepDisabled(bool expected) { return {Kind::verifySleepDisabled, expected}; }
    static constexpr HelperAction forceSleep() { return {Kind::forceSleep, false}; }

    // setSleepDisabled(true), verifySleepDisabled(true): a live lease exists and the setting is off.
    static std::vector<HelperAction> holdSequence();
    // setSleepDisabled(false), verifySleepDisabled(false): no live lease and the setting is on.
    static std::vector<HelperAction> clearSequence();
    // verifySleepDisabled(false), forceSleep: a forced sleep with the setting already off.
    static std::vector<HelperAction> sleepSequence();
    // setSleepDisabled(false), verifySleepDisabled(false), forceSleep.
    static std::vector<HelperAction> clearAndSleepSequence();

    constexpr Kind kind() const { return kind_; }
    // The value to write or to expect; false for forceSleep, which carries none.
    constexpr bool value() const { return value_; }

    std::string_view id() const { return caseNames[static_cast<std::size_t>(kind_)]; }
    // "setSleepDisabled(true)", "forceSleep".
    std::string description() const;

    friend constexpr bool operator==(HelperAction, HelperAction) = default;

private:
    constexpr HelperAction(Kind kind, bool value) : kind_(kind), value_(value) {}

    Kind kind_;
    bool value_;
};

static_assert(HelperAction::caseNames.size() == static_cast<std::size_t>(HelperAction::Kind::forceSleep) + 1 &&
              distinctCaseTexts(HelperAction::caseNames));

} // namespace lumivale
