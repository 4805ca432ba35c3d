// What the views read of the application controller: its observed state, the values derived from
// it and the observation of its changes, with nothing of the coroutines, the queue or the ports
// behind them, so a view compiles against plain values. The controller is the only implementation;
// everything here is read on the main thread.
#pragma once

#include "LumivaleController/AppIssue.h"
#include "LumivaleController/AppStatus.h"
#include "LumivaleController/HelperReachability.h"
#include "LumivaleController/IntegrationStatus.h"
#include "LumivaleController/Presentation/MenuPresentation.h"
#include "LumivaleCore/AgentActivityBook.h"
#include "LumivaleCore/Session.h"
#include "LumivaleCore/SessionLog.h"
#include "LumivaleCore/SessionWarning.h"
#include "LumivaleCore/Settings.h"
#include "LumivaleCore/SystemSnapshot.h"
#include "LumivaleIntegrations/AgentIntegration.h"
#include "LumivaleIntegrations/HookInstallState.h"
#include "Platform/Observation/Observation.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace lumivale {

class ControllerState {
public:
    // The observed state; observers learn which field changed (only on a real change).
    enum class Field {
        session,
        snapshot,
        warnings,
        helper,
        isHoldingLease,
        issue,
        log,
        agentBook,
        integrationStates,
        integrationError,
        hookSeenAgents,
        settings,
    };
    using Observer = std::function<void(Field)>;

    virtual ~ControllerState() = default;

    // Observers run synchronously on the main thread right after the change, while the returned
    // observation lives (the rule of a round: ObserverList).
    virtual Observation observe(Observer observer) = 0;

    // Observed state.
    virtual const Session& session() const = 0;
    virtual const std::optional<SystemSnapshot>& snapshot() const = 0;
    virtual const std::vector<SessionWarning>& warnings() const = 0;
    virtual const HelperReachability& helper() const = 0;
    virtual bool isHoldingLease() const = 0;
    virtual const std::optional<AppIssue>& issue() const = 0;
    virtual const SessionLog& log() const = 0;
    virtual const AgentActivityBook& agentBook() const = 0;
    virtual const std::map<AgentIntegration, HookInstallState>& integrationStates() const = 0;
    virtual const std::optional<std::string>& integrationError() const = 0;
    virtual const std::set<std::string>& hookSeenAgents() const = 0;
    virtual const Settings& settings() const = 0;

    // Derived values, computed on every read.
    virtual AppStatus status() const = 0;
    virtual bool isActive() const = 0;
    virtual bool isAutoMode() const = 0;
    virtual std::vector<std::string> runningWatchedProcesses() const = 0;
    virtual std::optional<double> remaining(Date date) const = 0;
    // Without the integrations port every agent reads as not installed.
    virtual IntegrationStatus integrationStatus(AgentIntegration agent) const = 0;

    // Menu presentation over the current state.
    virtual std::optional<std::int64_t> timerSelection(std::optional<std::int64_t> stored,
                                                       const std::vector<std::int64_t>& presets) const = 0;
    virtual MenuPresentation::AutoActivity autoActivity(Date at) const = 0;
};

// The edits the settings and history views make: synchronous, applied at once on the main thread
// (never queued behind a session operation), so they need no coroutine either.
class ControllerEdits : public ControllerState {
public:
    // The record is stored as edited. A different record is saved at once; a changed emergency
    // floor also queues a floor sync (pushed when the helper is reachable by the time it runs).
    virtual void editSettings(const std::function<void(Settings&)>& edit) = 0;
    virtual void clearHistory() = 0;
    // Hook entries of the coding agents: rereads their state, installs or removes them (a failure
    // leaves integrationError()). Without the integrations port they do nothing.
    virtual void refreshIntegrations() = 0;
    virtual void installHooks(AgentIntegration agent) = 0;
    virtual void uninstallHooks(AgentIntegration agent) = 0;
};

} // namespace lumivale
