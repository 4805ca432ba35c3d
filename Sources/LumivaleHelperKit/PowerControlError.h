// Why the power control could not change the sleep setting or put the machine to sleep.
#pragma once

#include <exception>
#include <string>

namespace lumivale {

class PowerControlError : public std::exception {
public:
    enum class Kind {
        failed,        // the power manager answered with an error; `message` says which
        unavailable,   // no power manager could be reached
        notPrivileged, // the power manager refused the caller: the helper does not run as root
    };

    static PowerControlError failed(std::string message) { return {Kind::failed, std::move(message)}; }
    static PowerControlError unavailable(std::string message) { return {Kind::unavailable, std::move(message)}; }
    static PowerControlError notPrivileged() { return {Kind::notPrivileged, {}}; }

    Kind kind() const { return kind_; }
    // Empty for notPrivileged.
    const std::string& message() const { return message_; }

    // For log lines and status details: the case name, with the message quoted in parentheses:
    // failed("logind Suspend: Access denied"), unavailable("no bus"), notPrivileged.
    const std::string& text() const { return text_; }
    const char* what() const noexcept override { return text_.c_str(); }

    friend bool operator==(const PowerControlError& a, const PowerControlError& b) {
        return a.kind_ == b.kind_ && a.message_ == b.message_;
    }

private:
    PowerControlError(Kind kind, std::string message);

    Kind kind_;
    std::string message_;
    std::string text_;
};

} // namespace lumivale
