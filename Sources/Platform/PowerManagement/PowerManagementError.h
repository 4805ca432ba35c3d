// Why the system refused to change the power setting or to sleep.
#pragma once

#include <stdexcept>
#include <string>

namespace lumivale {

class PowerManagementError : public std::runtime_error {
public:
    enum class Kind {
        notPrivileged, // the power manager refused the caller: it lacks root or the authorization
        unavailable,   // no power manager could be reached (no bus, no service, no simulated machine)
        failed,        // the power manager answered with any other error
    };

    PowerManagementError(Kind kind, std::string message, int errorNumber = 0)
        : std::runtime_error(message), kind_(kind), message_(std::move(message)), errorNumber_(errorNumber) {}

    Kind kind() const { return kind_; }
    // Names the operation, the path or bus error, and the errno text.
    const std::string& message() const { return message_; }
    // The errno value behind the failure, 0 when there was none.
    int errorNumber() const { return errorNumber_; }

    friend bool operator==(const PowerManagementError& a, const PowerManagementError& b) {
        return a.kind_ == b.kind_ && a.message_ == b.message_ && a.errorNumber_ == b.errorNumber_;
    }

private:
    Kind kind_;
    std::string message_;
    int errorNumber_;
};

} // namespace lumivale
