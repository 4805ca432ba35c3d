#include "LumivaleAppKit/HelperInstallation/DaemonPrivilegedInstaller.h"

#include "LumivaleController/L10n/Localizer.h"

#include <optional>

namespace lumivale {
namespace {

// The operation's error as a value, so the caller can await more after it (a catch block cannot).
async::Task<std::optional<DaemonRegistrationError>> attempt(async::Task<void> operation) {
    try {
        co_await operation;
    } catch (const DaemonRegistrationError& error) {
        co_return error;
    }
    co_return std::nullopt;
}

} // namespace

PrivilegedRunOutcome DaemonPrivilegedInstaller::failure(const DaemonRegistrationError& error) {
    return PrivilegedRunOutcome::failed(error.description(), error.domain() + " " + std::to_string(error.code()) +
                                                                 ": " + error.description());
}

async::Task<PrivilegedRunOutcome> DaemonPrivilegedInstaller::registerDaemon() {
    const auto error = co_await attempt(daemon_->registerDaemon());
    if (co_await daemon_->status() == DaemonRegistrationStatus::requiresApproval)
        co_return PrivilegedRunOutcome::requiresApproval();
    if (error) co_return failure(*error);
    co_return PrivilegedRunOutcome::succeeded("registered");
}

async::Task<PrivilegedRunOutcome> DaemonPrivilegedInstaller::run(HelperSetupAction action) {
    switch (action) {
    case HelperSetupAction::install:
        if (co_await daemon_->status() == DaemonRegistrationStatus::requiresApproval)
            co_return PrivilegedRunOutcome::requiresApproval();
        co_return co_await registerDaemon();
    case HelperSetupAction::update:
    case HelperSetupAction::repair: {
        const auto status = co_await daemon_->status();
        if (status == DaemonRegistrationStatus::enabled) {
            // The package manager has replaced the executable already; a restart runs it, and needs
            // no password where disabling and enabling again would ask twice.
            if (const auto error = co_await attempt(daemon_->restart())) co_return failure(*error);
            co_return PrivilegedRunOutcome::succeeded("restarted");
        }
        if (status == DaemonRegistrationStatus::requiresApproval) {
            if (const auto error = co_await attempt(daemon_->unregister())) co_return failure(*error);
        }
        co_return co_await registerDaemon();
    }
    case HelperSetupAction::uninstall: {
        // An unknown state is no reason to skip the removal: the attempt reports what stands in its way.
        const auto status = co_await daemon_->status();
        if (status == DaemonRegistrationStatus::notRegistered || status == DaemonRegistrationStatus::notFound)
            co_return PrivilegedRunOutcome::succeeded("not registered");
        if (const auto error = co_await attempt(daemon_->unregister())) co_return failure(*error);
        co_return PrivilegedRunOutcome::succeeded("unregistered");
    }
    case HelperSetupAction::replaceLegacy:
        break;
    }
    co_return PrivilegedRunOutcome::failed(text_.tr("setup.error.unavailable"), "");
}

} // namespace lumivale
