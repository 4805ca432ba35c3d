// One way of putting the privileged helper in place: the systemd unit of the installed package, or
// the build tree's scripts run as root in development builds.
#pragma once

#include "LumivaleAppKit/HelperInstallation/HelperSetupAction.h"
#include "LumivaleAppKit/HelperInstallation/PrivilegedRunOutcome.h"
#include "LumivaleController/Async/Task.h"

namespace lumivale {

class PrivilegedInstaller {
public:
    virtual ~PrivilegedInstaller() = default;

    virtual bool isAvailable() const = 0;
    // Never throws: every result, failures included, is an outcome.
    virtual async::Task<PrivilegedRunOutcome> run(HelperSetupAction action) = 0;
    // The helper is registered but waits for the user's approval.
    virtual bool requiresApproval() const { return false; }
    virtual void openApprovalSettings() {}
    // An update needs no password or dialog, so the application may run it on its own.
    virtual bool updatesWithoutPrompt() const { return false; }
    virtual bool supportsLegacyReplacement() const { return false; }
};

} // namespace lumivale
