// The one error of every hook-file operation, with the sentence shown to the user.
#pragma once

#include <exception>
#include <string>

namespace lumivale {

class HookConfigError : public std::exception {
public:
    enum class Kind {
        invalidJSON,      // payload: what is wrong and where
        containsComments, // payload: the file's path
        unexpectedShape,  // payload: what is wrong
        io,               // payload: the whole sentence
    };

    static HookConfigError invalidJSON(std::string message) { return {Kind::invalidJSON, std::move(message)}; }
    static HookConfigError containsComments(std::string path) { return {Kind::containsComments, std::move(path)}; }
    static HookConfigError unexpectedShape(std::string message) { return {Kind::unexpectedShape, std::move(message)}; }
    static HookConfigError io(std::string message) { return {Kind::io, std::move(message)}; }

    Kind kind() const { return kind_; }
    const std::string& payload() const { return payload_; }
    // The user-facing sentence; fixed English, not localized.
    const std::string& description() const { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

    friend bool operator==(const HookConfigError& a, const HookConfigError& b) {
        return a.kind_ == b.kind_ && a.payload_ == b.payload_;
    }

    // What follows the path in the description of `containsComments`.
    static constexpr const char* commentsSentence =
        " contains comments, which Lumivale cannot keep when it edits the file; remove the comments or add the "
        "hooks by hand";

private:
    HookConfigError(Kind kind, std::string payload);

    Kind kind_;
    std::string payload_;
    std::string description_;
};

} // namespace lumivale
