#include "LumivaleAppKit/HelperInstallation/HelperSetupModel.h"

#include "LumivaleController/L10n/Localizer.h"
#include "LumivaleXPC/LumivaleBuildConfig.h"

#include <algorithm>

namespace lumivale {

std::optional<std::pair<std::string, std::string>> HelperSetupModel::Phase::failure() const {
    if (const auto* failed = std::get_if<Failed>(&value)) return std::pair{failed->message, failed->detail};
    return std::nullopt;
}

HelperSetupModel::HelperSetupModel(Dependencies dependencies)
    : installer_(std::move(dependencies.installer)), refresh_(std::move(dependencies.refresh)),
      sleep_(std::move(dependencies.sleep)), verifyAttempts_(std::max(dependencies.verifyAttempts, 1)),
      approvalAttempts_(std::max(dependencies.approvalAttempts, 1)), willRun_(std::move(dependencies.willRun)),
      detectLegacyHelper_(std::move(dependencies.legacyHelperInstalled)),
      appVersion_(std::move(dependencies.appVersion)), text_(std::move(dependencies.text)),
      logger_(LumivaleBuildConfig::bundleID(), "setup", std::move(dependencies.logSink)) {
    refreshLegacyHelper();
}

std::optional<HelperSetupAction> HelperSetupModel::primaryAction(const HelperInstallState& state) const {
    if (legacyHelperInstalled_) return HelperSetupAction::replaceLegacy;
    return state.primaryAction();
}

void HelperSetupModel::refreshLegacyHelper() {
    const bool installed = installer_->supportsLegacyReplacement() && detectLegacyHelper_ && detectLegacyHelper_();
    if (installed == legacyHelperInstalled_) return;
    legacyHelperInstalled_ = installed;
    notify();
}

void HelperSetupModel::setPhase(Phase phase) {
    if (phase == phase_) return;
    phase_ = std::move(phase);
    notify();
}

void HelperSetupModel::reset() {
    if (!phase_.isRunning()) setPhase(Phase{});
}

async::Task<bool> HelperSetupModel::updateSilentlyIfNeeded(HelperInstallState state) {
    if (!installer_->updatesWithoutPrompt() || !installer_->isAvailable()) co_return false;
    if (phase_.isRunning()) co_return false;
    if (!state.is<HelperInstallState::UpdateAvailable>() && !state.is<HelperInstallState::UpdateRequired>())
        co_return false;
    logger_.notice("Helper is outdated: updating it via systemd");
    co_await perform(HelperSetupAction::update);
    co_return true;
}

async::Task<void> HelperSetupModel::perform(HelperSetupAction action) {
    if (phase_.isRunning()) co_return;
    const std::uint64_t generation = ++generation_;
    if (!installer_->isAvailable()) {
        setPhase({Phase::Failed{action, text_.tr("setup.error.unavailable"), ""}});
        co_return;
    }
    setPhase({Phase::Running{action}});
    if (willRun_) co_await willRun_(action);
    logger_.notice("Helper {}: asking for administrator rights", rawValue(action));
    const PrivilegedRunOutcome outcome = co_await installer_->run(action);
    refreshLegacyHelper();

    if (const auto* failed = std::get_if<PrivilegedRunOutcome::Failed>(&outcome.value)) {
        logger_.error("Helper {} failed: {}", rawValue(action), failed->message);
        setPhase({Phase::Failed{action, failed->message, failed->output}});
    } else if (std::holds_alternative<PrivilegedRunOutcome::Cancelled>(outcome.value)) {
        logger_.notice("Helper {}: cancelled by the user", rawValue(action));
        setPhase({Phase::Cancelled{action}});
    } else if (std::holds_alternative<PrivilegedRunOutcome::RequiresApproval>(outcome.value)) {
        logger_.notice("Helper {}: waiting for approval in Login Items", rawValue(action));
        setPhase({Phase::AwaitingApproval{action}});
        co_await waitForApproval(action, generation);
    } else {
        std::string output = std::get<PrivilegedRunOutcome::Succeeded>(outcome.value).output;
        if (co_await verify(action)) {
            logger_.notice("Helper {}: done", rawValue(action));
            setPhase({Phase::Succeeded{action}});
        } else {
            logger_.error("Helper {}: no response after the script", rawValue(action));
            const char* key =
                action == HelperSetupAction::uninstall ? "setup.error.stillRunning" : "setup.error.noResponse";
            setPhase({Phase::Failed{action, text_.tr(key), std::move(output)}});
        }
    }
}

async::Task<bool> HelperSetupModel::verify(HelperSetupAction action) {
    for (int attempt = 1;; ++attempt) {
        const HelperInstallState state(co_await refresh_(), appVersion_);
        const bool confirmed = action == HelperSetupAction::uninstall ? state.is<HelperInstallState::NotInstalled>()
                                                                      : state.is<HelperInstallState::Current>();
        if (confirmed) co_return true;
        if (attempt >= verifyAttempts_) co_return false;
        co_await sleep_(pollInterval);
    }
}

bool HelperSetupModel::stillAwaiting(HelperSetupAction action, std::uint64_t generation) const {
    return generation == generation_ && phase_ == Phase{Phase::AwaitingApproval{action}};
}

async::Task<void> HelperSetupModel::waitForApproval(HelperSetupAction action, std::uint64_t generation) {
    for (int attempt = 0; attempt < approvalAttempts_; ++attempt) {
        co_await sleep_(approvalPollInterval);
        if (!stillAwaiting(action, generation)) co_return;
        const HelperReachability reachability = co_await refresh_();
        if (!stillAwaiting(action, generation)) co_return;
        if (HelperInstallState(reachability, appVersion_).is<HelperInstallState::Current>()) {
            logger_.notice("Helper {}: approved", rawValue(action));
            setPhase({Phase::Succeeded{action}});
            co_return;
        }
    }
}

Observation HelperSetupModel::observe(std::function<void()> observer) { return observers_.add(std::move(observer)); }

void HelperSetupModel::notify() { observers_.notify(); }

} // namespace lumivale
