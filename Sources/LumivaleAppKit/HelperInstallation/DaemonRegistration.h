// How the application reaches the service manager for the helper's daemon: its registration state,
// registering it (enable and start) and removing the registration (stop and disable).
#pragma once

#include "LumivaleController/Async/Task.h"

#include <stdexcept>
#include <string>

namespace lumivale {

// `unknown`: the state could not be read (no service manager reached, no thread for the call); it
// is never taken for "not registered", which would skip removing a helper that is there.
enum class DaemonRegistrationStatus { notRegistered, enabled, requiresApproval, notFound, unknown };

// A refusal or failure of the service manager: `domain` is the D-Bus error name (or "errno" for a
// local failure), `code` its errno value.
class DaemonRegistrationError : public std::runtime_error {
public:
    DaemonRegistrationError(std::string domain, int code, std::string description)
        : std::runtime_error(description), domain_(std::move(domain)), code_(code),
          description_(std::move(description)) {}
    const std::string& domain() const { return domain_; }
    int code() const { return code_; }
    const std::string& description() const { return description_; }

private:
    std::string domain_;
    int code_;
    std::string description_;
};

class DaemonRegistration {
public:
    virtual ~DaemonRegistration() = default;
    // Never fails: what cannot be read counts as not registered.
    virtual async::Task<DaemonRegistrationStatus> status() = 0;
    // Throw DaemonRegistrationError. (`register` is a reserved word in C++.)
    virtual async::Task<void> registerDaemon() = 0;
    virtual async::Task<void> unregister() = 0;
    // Restarts the registered daemon so that it runs the installed executable; the package's polkit
    // rule lets the logged-in user do this without a password, unlike enabling and disabling.
    virtual async::Task<void> restart() = 0;
    // Nothing to open on Linux: the service manager never waits for a separate approval.
    virtual void openSystemSettingsLoginItems() {}
};

} // namespace lumivale
