// How one coding agent's hook entries stand, as the settings window and the menu show them.
#pragma once

#include <string>
#include <variant>

namespace lumivale {

struct IntegrationStatus {
    struct OtherCopy { // complete, but running a command-line tool that is not one of ours
        std::string path;
        friend bool operator==(const OtherCopy&, const OtherCopy&) = default;
    };
    struct Invalid { // the configuration cannot be read or understood; the text says why
        std::string text;
        friend bool operator==(const Invalid&, const Invalid&) = default;
    };
    struct NotInstalled {
        friend bool operator==(NotInstalled, NotInstalled) = default;
    };
    struct Installed {
        friend bool operator==(Installed, Installed) = default;
    };
    struct Partial {
        friend bool operator==(Partial, Partial) = default;
    };
    struct Broken {
        friend bool operator==(Broken, Broken) = default;
    };

    std::variant<OtherCopy, Invalid, NotInstalled, Installed, Partial, Broken> value;

    static IntegrationStatus otherCopy(std::string path) { return {OtherCopy{std::move(path)}}; }
    static IntegrationStatus invalid(std::string text) { return {Invalid{std::move(text)}}; }
    static IntegrationStatus notInstalled() { return {NotInstalled{}}; }
    static IntegrationStatus installed() { return {Installed{}}; }
    static IntegrationStatus partial() { return {Partial{}}; }
    static IntegrationStatus broken() { return {Broken{}}; }

    // The menu marks these agents and the settings window offers to repair them.
    bool needsRepair() const {
        return std::holds_alternative<OtherCopy>(value) || std::holds_alternative<Partial>(value) ||
               std::holds_alternative<Broken>(value);
    }

    friend bool operator==(const IntegrationStatus&, const IntegrationStatus&) = default;
};

} // namespace lumivale
