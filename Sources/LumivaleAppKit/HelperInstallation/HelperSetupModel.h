// Installs, updates, repairs and removes the privileged helper, one action at a time, through the
// installer the application chose; afterwards it checks that the helper really answers as expected,
// and publishes its progress as a phase the views show. Confined to the main thread.
#pragma once

#include "LumivaleAppKit/HelperInstallation/HelperInstallState.h"
#include "LumivaleAppKit/HelperInstallation/PrivilegedInstaller.h"
#include "LumivaleController/L10n/Localizer.h"
#include "Platform/Observation/ObserverList.h"
#include "Platform/SystemLog/Logger.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace lumivale {

class HelperSetupModel {
public:
    struct Phase {
        struct Running {
            HelperSetupAction action;
            bool operator==(const Running&) const = default;
        };
        struct Succeeded {
            HelperSetupAction action;
            bool operator==(const Succeeded&) const = default;
        };
        struct Failed {
            HelperSetupAction action;
            std::string message;
            std::string detail; // empty when there is nothing more to show
            bool operator==(const Failed&) const = default;
        };
        struct Cancelled {
            HelperSetupAction action;
            bool operator==(const Cancelled&) const = default;
        };
        struct AwaitingApproval {
            HelperSetupAction action;
            bool operator==(const AwaitingApproval&) const = default;
        };
        struct Idle {
            bool operator==(const Idle&) const = default;
        };

        std::variant<Running, Succeeded, Failed, Cancelled, AwaitingApproval, Idle> value = Idle{};
        bool operator==(const Phase&) const = default;

        bool isRunning() const { return std::holds_alternative<Running>(value); }
        // (message, detail) of a failure.
        std::optional<std::pair<std::string, std::string>> failure() const;
    };

    using Refresh = std::function<async::Task<HelperReachability>()>;
    using Sleep = std::function<async::Task<void>(double seconds)>;
    using WillRun = std::function<async::Task<void>(HelperSetupAction)>;
    using DetectLegacyHelper = std::function<bool()>;

    static constexpr double pollInterval = 0.5;
    static constexpr double approvalPollInterval = 1.0;

    struct Dependencies {
        std::shared_ptr<PrivilegedInstaller> installer;
        Refresh refresh;            // re-reads the helper; gives the controller's reachability
        Sleep sleep;                // every wait of the model, on the continuous clock
        int verifyAttempts = 20;    // at least 1
        int approvalAttempts = 300; // at least 1
        WillRun willRun;            // optional: before every run of the installer
        DetectLegacyHelper legacyHelperInstalled;
        std::string appVersion;
        std::shared_ptr<LogSink> logSink; // null: the system log
        Localizer text;                   // the failures' texts
    };
    explicit HelperSetupModel(Dependencies dependencies);

    const Phase& phase() const { return phase_; }
    bool legacyHelperInstalled() const { return legacyHelperInstalled_; }
    std::uint64_t generation() const { return generation_; }

    std::optional<HelperSetupAction> primaryAction(const HelperInstallState& state) const;
    bool isAvailable() const { return installer_->isAvailable(); }
    bool requiresApproval() const { return installer_->requiresApproval(); }
    void openApprovalSettings() { installer_->openApprovalSettings(); }
    bool usesSystemApproval() const { return installer_->updatesWithoutPrompt(); }

    async::Task<bool> updateSilentlyIfNeeded(HelperInstallState state);
    async::Task<void> perform(HelperSetupAction action);
    void reset();

    // Observers run on the main thread right after phase or legacyHelperInstalled changed, while
    // the returned observation lives.
    Observation observe(std::function<void()> observer);

private:
    void setPhase(Phase phase);
    void refreshLegacyHelper();
    async::Task<bool> verify(HelperSetupAction action);
    async::Task<void> waitForApproval(HelperSetupAction action, std::uint64_t generation);
    bool stillAwaiting(HelperSetupAction action, std::uint64_t generation) const;
    void notify();

    std::shared_ptr<PrivilegedInstaller> installer_;
    Refresh refresh_;
    Sleep sleep_;
    int verifyAttempts_;
    int approvalAttempts_;
    WillRun willRun_;
    DetectLegacyHelper detectLegacyHelper_;
    std::string appVersion_;
    Localizer text_;
    Logger logger_;

    Phase phase_;
    bool legacyHelperInstalled_ = false;
    std::uint64_t generation_ = 0;
    ObserverList<std::function<void()>> observers_;
};

} // namespace lumivale
