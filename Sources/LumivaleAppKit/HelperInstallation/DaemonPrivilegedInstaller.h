// The helper installer of installed packages: the helper's systemd unit, enabled and started (or
// stopped and disabled) through the service manager, with polkit asking for the rights.
#pragma once

#include "LumivaleAppKit/HelperInstallation/DaemonRegistration.h"
#include "LumivaleAppKit/HelperInstallation/PrivilegedInstaller.h"
#include "LumivaleController/L10n/Localizer.h"

#include <memory>

namespace lumivale {

class DaemonPrivilegedInstaller final : public PrivilegedInstaller {
public:
    // `text` gives the failures' texts.
    DaemonPrivilegedInstaller(std::shared_ptr<DaemonRegistration> daemon, bool isAvailable, Localizer text)
        : daemon_(std::move(daemon)), isAvailable_(isAvailable), text_(std::move(text)) {}

    bool isAvailable() const override { return isAvailable_; }
    async::Task<PrivilegedRunOutcome> run(HelperSetupAction action) override;
    // The service manager never holds a registration back for a separate approval.
    bool requiresApproval() const override { return false; }
    void openApprovalSettings() override { daemon_->openSystemSettingsLoginItems(); }
    bool updatesWithoutPrompt() const override { return true; }

    static PrivilegedRunOutcome failure(const DaemonRegistrationError& error);

private:
    async::Task<PrivilegedRunOutcome> registerDaemon();

    std::shared_ptr<DaemonRegistration> daemon_;
    bool isAvailable_;
    Localizer text_;
};

} // namespace lumivale
