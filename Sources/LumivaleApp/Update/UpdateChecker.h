// What the application needs of an update checker: its automatic-check flag and a check that the
// user starts. Linux distributions update installed packages themselves, so a checker only looks
// at the configured feed and tells the user that a newer version exists; it never installs.
#pragma once

namespace lumivale::app {

class UpdateChecker {
public:
    virtual ~UpdateChecker() = default;
    virtual bool automaticallyChecks() const = 0;
    virtual void setAutomaticallyChecks(bool on) = 0;
    virtual void checkForUpdates() = 0;
};

} // namespace lumivale::app
