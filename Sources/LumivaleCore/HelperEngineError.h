// Why the helper's decision engine refused a request. Thrown by value by HelperEngine; the helper
// service turns it into the error of its reply.
#pragma once

#include "LumivaleCore/LeaseError.h"
#include "Platform/JSONCoding/StringEnum.h"

#include <array>
#include <exception>
#include <string_view>
#include <utility>

namespace lumivale {

class HelperEngineError : public std::exception {
public:
    enum class Code {
        unknownClient,
        invalidTTL,
        invalidClientID,
        tooManyClients,
        userShareTaken,       // the caller's user holds a lease; the last slots are kept for users holding none
        emergencyFloor,       // no new lease while the battery drains at or below the floor
        thermalEmergency,     // no new lease at the thermal cutoff
        invalidEmergencyFloor // a floor outside 3...20
    };
    using enum Code;

    static constexpr std::array<EnumText<Code>, 8> caseNames{{
        {unknownClient, "unknownClient"},
        {invalidTTL, "invalidTTL"},
        {invalidClientID, "invalidClientID"},
        {tooManyClients, "tooManyClients"},
        {userShareTaken, "userShareTaken"},
        {emergencyFloor, "emergencyFloor"},
        {thermalEmergency, "thermalEmergency"},
        {invalidEmergencyFloor, "invalidEmergencyFloor"},
    }};

    explicit HelperEngineError(Code code) noexcept : code_(code) {}
    // The lease book's refusal as the engine's case of the same name.
    explicit HelperEngineError(const LeaseError& error) noexcept : code_(fromLeaseError(error.code())) {}

    Code code() const noexcept { return code_; }
    std::string_view name() const noexcept { return enumText(caseNames, code_); }
    const char* what() const noexcept override { return name().data(); } // the case name

    friend bool operator==(const HelperEngineError& a, const HelperEngineError& b) noexcept {
        return a.code_ == b.code_;
    }

private:
    static constexpr Code fromLeaseError(LeaseError::Code code) noexcept {
        constexpr std::array<std::pair<LeaseError::Code, Code>, 5> sameNames{{
            {LeaseError::unknownClient, unknownClient},
            {LeaseError::invalidTTL, invalidTTL},
            {LeaseError::invalidClientID, invalidClientID},
            {LeaseError::tooManyClients, tooManyClients},
            {LeaseError::userShareTaken, userShareTaken},
        }};
        for (const auto& [from, to] : sameNames)
            if (from == code) return to;
        return unknownClient; // unreachable: every lease error has a namesake
    }

    Code code_;
};

static_assert(namesEveryCase(HelperEngineError::caseNames, HelperEngineError::unknownClient,
                             HelperEngineError::invalidEmergencyFloor));

} // namespace lumivale
