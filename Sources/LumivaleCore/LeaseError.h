// Why the lease book refused a request. Thrown by value by LeaseBook.
#pragma once

#include "Platform/JSONCoding/StringEnum.h"

#include <array>
#include <exception>
#include <string_view>

namespace lumivale {

class LeaseError : public std::exception {
public:
    enum class Code {
        unknownClient,   // no live lease under the client ID and owner
        invalidTTL,      // not a finite time-to-live above zero
        invalidClientID, // empty, too long, or outside [A-Za-z0-9._-]
        tooManyClients,  // the most live leases are already held by others
        userShareTaken,  // the caller's user holds a lease, and only the slots kept for new users are left
    };
    using enum Code;

    static constexpr std::array<EnumText<Code>, 5> caseNames{{
        {unknownClient, "unknownClient"},
        {invalidTTL, "invalidTTL"},
        {invalidClientID, "invalidClientID"},
        {tooManyClients, "tooManyClients"},
        {userShareTaken, "userShareTaken"},
    }};

    explicit LeaseError(Code code) noexcept : code_(code) {}

    Code code() const noexcept { return code_; }
    std::string_view name() const noexcept { return enumText(caseNames, code_); }
    const char* what() const noexcept override { return name().data(); } // the case name

    friend bool operator==(const LeaseError& a, const LeaseError& b) noexcept { return a.code_ == b.code_; }

private:
    Code code_;
};

static_assert(namesEveryCase(LeaseError::caseNames, LeaseError::unknownClient, LeaseError::userShareTaken));

} // namespace lumivale
