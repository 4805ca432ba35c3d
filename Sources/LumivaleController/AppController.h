// The application's orchestrator: one observable object confined to the main thread that owns the
// keep-awake session, the latest reading of the machine, the history, the coding-agent book and the
// user's settings, and runs the session engine over them. The views read it through ControllerState
// and edit it through ControllerEdits. What is known of the privileged helper (HelperHealth), the
// lease (LeaseKeeper), the intake of agent events up to their turn (AgentIntake), the hook entries
// (HookIntegrations) and the session's notifications (SessionNotices) are kept by parts of their
// own that it owns; their changes reach its observers like its own. It
// reaches the machine, the helper and the stored data only through its ports, reads the time only
// through its clock, waits only on the main executor's timers and gets its texts from the localizer
// it is handed, so tests run it on virtual time.
//
// Every state-changing asynchronous operation (start, stop, toggle, evaluation, helper refresh,
// connection loss, agent event, floor sync, quit) runs through one FIFO queue: none of them
// interleaves with another, also not across their suspensions. The synchronous operations
// (settings edits, clearing the history, hook operations, reads) run directly on the main thread,
// possibly while a queued operation is suspended. No operation nests an event loop.
//
// Queued operations keep the controller alive until they finish (it is always owned by a
// shared_ptr, see create()); the evaluation loop and the consumer of helper events refer to it
// weakly, so dropping the controller ends them.
#pragma once

#include "LumivaleController/AgentIntake.h"
#include "LumivaleController/Async/Cancellation.h"
#include "LumivaleController/Async/OneShot.h"
#include "LumivaleController/Async/OperationQueue.h"
#include "LumivaleController/Async/Task.h"
#include "LumivaleController/Commands/CommandFold.h"
#include "LumivaleController/Commands/CommandRow.h"
#include "LumivaleController/Commands/LumivaleCommand.h"
#include "LumivaleController/Commands/StartOutcome.h"
#include "LumivaleController/ControllerState.h"
#include "LumivaleController/HelperHealth.h"
#include "LumivaleController/HookIntegrations.h"
#include "LumivaleController/L10n/Localizer.h"
#include "LumivaleController/LeaseKeeper.h"
#include "LumivaleController/Ports/HelperGateway.h"
#include "LumivaleController/Ports/Notifier.h"
#include "LumivaleController/Ports/ProcessActivity.h"
#include "LumivaleController/Ports/SessionLogStore.h"
#include "LumivaleController/Ports/SettingsStore.h"
#include "LumivaleController/Ports/SnapshotProvider.h"
#include "LumivaleController/Ports/StateReporter.h"
#include "LumivaleController/SessionNotices.h"
#include "LumivaleController/StateReportPublisher.h"
#include "LumivaleCore/AgentEvent.h"
#include "LumivaleCore/Session.h"
#include "LumivaleCore/Settings.h"
#include "LumivaleIntegrations/AppStateReport.h"
#include "LumivaleXPC/HelperError.h"
#include "Platform/Observation/ObserverList.h"
#include "Platform/SystemLog/Logger.h"
#include "Platform/Timers/TimerService.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace lumivale {

class AppController final : public ControllerEdits, public std::enable_shared_from_this<AppController> {
    struct Passkey {};
    // Tests and benchmarks set up state that only later operations would build.
    friend class AppControllerProbe;

public:
    // The controller's only source of the current wall-clock time; called on the main thread.
    using Clock = std::function<Date()>;

    // Where a user's command comes from (see perform()): the command-line tool, a link, the hot
    // key, the popover or another window of the application, a desktop action on the session bus.
    enum class CommandSource { commandLine, url, hotKey, menu, desktopAction };

    static constexpr double tickInterval = 5;
    static constexpr const char* activityReason = "Lumivale session: keeping the lease renewed and watching agents";

    // Gives every field its initial value, then loads the settings (validated) and the history,
    // without the settings change handling. Starts nothing: no loop, no helper call. The three
    // ports after the notifier are optional (null switches their features off). `processID` is
    // what the state report names; `text` gives the notifications' texts in the application's
    // language; `logSink` receives the "agents" log (default: the system log).
    static std::shared_ptr<AppController>
    create(timers::MainExecutor& main, std::shared_ptr<SnapshotProvider> snapshots,
           std::shared_ptr<HelperGateway> gateway, std::shared_ptr<SettingsStore> settingsStore,
           std::shared_ptr<SessionLogStore> logStore, std::shared_ptr<Notifier> notifier,
           std::shared_ptr<AgentIntegrationsPort> integrations, std::shared_ptr<StateReporter> stateReporter,
           std::shared_ptr<ProcessActivity> activity, Clock clock, std::int32_t processID, Localizer text,
           std::shared_ptr<LogSink> logSink = nullptr);

    AppController(Passkey, timers::MainExecutor& main, std::shared_ptr<SnapshotProvider> snapshots,
                  std::shared_ptr<HelperGateway> gateway, std::shared_ptr<SettingsStore> settingsStore,
                  std::shared_ptr<SessionLogStore> logStore, std::shared_ptr<Notifier> notifier,
                  std::shared_ptr<AgentIntegrationsPort> integrations, std::shared_ptr<StateReporter> stateReporter,
                  std::shared_ptr<ProcessActivity> activity, Clock clock, std::int32_t processID, Localizer text,
                  std::shared_ptr<LogSink> logSink);
    // Ends the loop tasks (they would end at their next check anyway); calls no port.
    ~AppController() override;
    AppController(const AppController&) = delete;
    AppController& operator=(const AppController&) = delete;

    // The state the views read (ControllerState).
    Observation observe(Observer observer) override;
    const Session& session() const override { return session_; }
    const std::optional<SystemSnapshot>& snapshot() const override { return snapshot_; }
    const std::vector<SessionWarning>& warnings() const override { return warnings_; }
    const HelperReachability& helper() const override { return health_.reachability(); }
    bool isHoldingLease() const override { return lease_.isHolding(); }
    const std::optional<AppIssue>& issue() const override { return issue_; }
    const SessionLog& log() const override { return log_; }
    const AgentActivityBook& agentBook() const override { return agentBook_; }
    const std::map<AgentIntegration, HookInstallState>& integrationStates() const override { return hooks_.states(); }
    const std::optional<std::string>& integrationError() const override { return hooks_.error(); }
    const std::set<std::string>& hookSeenAgents() const override { return hookSeenAgents_; }
    const Settings& settings() const override { return settings_; }
    AppStatus status() const override;
    bool isActive() const override;
    bool isAutoMode() const override;
    std::vector<std::string> runningWatchedProcesses() const override;
    std::optional<double> remaining(Date date) const override;
    IntegrationStatus integrationStatus(AgentIntegration agent) const override;
    std::optional<std::int64_t> timerSelection(std::optional<std::int64_t> stored,
                                               const std::vector<std::int64_t>& presets) const override;
    MenuPresentation::AutoActivity autoActivity(Date at) const override;

    // The views' synchronous edits (ControllerEdits).
    void editSettings(const std::function<void(Settings&)>& edit) override;
    void clearHistory() override;
    void refreshIntegrations() override;
    void installHooks(AgentIntegration agent) override;
    void uninstallHooks(AgentIntegration agent) override;

    // Further derived values, computed on every read.
    bool helperBlocksStart() const;
    std::vector<std::string> effectiveHookAgents() const;
    std::vector<AgentActivity> activeAgents(Date date) const;
    const std::optional<AppStateReport>& lastReport() const { return reports_.last(); }
    const std::optional<Date>& lastRenewAt() const { return lease_.lastRenewAt(); }

    // Commands: each queues one operation and completes when it has finished. `startedBy` names
    // who started a session from outside the popover; it only feeds the start notice. They do not
    // wait for the users' commands of perform() that wait in their row: the application's own
    // roads go through perform().
    async::Task<> start(SessionMode mode, std::optional<std::string> startedBy = std::nullopt);
    // A timed session of `minutes` (the end computed when the operation runs; huge values give a
    // very long timer), or a manual one when absent or below 1.
    async::Task<> startTimer(std::optional<std::int64_t> minutes, std::optional<std::string> startedBy = std::nullopt);
    async::Task<> stop();
    async::Task<> toggle(std::optional<std::string> startedBy = std::nullopt);
    async::Task<> startIfIdle(std::optional<std::string> startedBy = std::nullopt);
    async::Task<> toggleAuto(std::optional<std::string> startedBy = std::nullopt);
    async::Task<> setAuto(bool on, std::optional<std::string> startedBy = std::nullopt);
    // Stops the loop first, then queues the stop with the given flag. Once called, no later queued
    // start or evaluation acquires a lease again.
    async::Task<> prepareForQuit(bool forceSleepIfLidClosed);

    // Other queued entries: one evaluation; a helper status read; a lost connection.
    async::Task<> tick();
    async::Task<> refreshHelper();
    async::Task<> handle(HelperClientEvent event);

    // The evaluation loop (an evaluation right away, then each 5 s after the previous one ended)
    // and the consumer of the gateway's connection events. Synchronous; main thread.
    void startLoop();
    void stopLoop();
    // Stops the loop and completes once the loop, the consumer of helper events and every
    // operation submitted so far have finished: nothing of the controller is then left waiting
    // (the application settles it before it exits). Like prepareForQuit(), it keeps every later
    // operation from taking a lease.
    async::Task<> settle();
    bool isLoopRunning() const { return loopTask_.has_value(); }

    // Agent-event intake: one queued operation per event, admitted on arrival (AgentIntake), with
    // the book kept to 64 sessions without dropping working ones (AgentActivityBook).
    async::Task<> ingest(AgentEvent event);

    // A user's command, from any road; returns at once. The commands of every road wait in one
    // row (CommandRow), in the order they came, so they end where running them one by one in that
    // order ends; each runs as soon as the one before has finished and the row's budget allows,
    // and folded ones leave one log line saying how many. `startedBy` names the starter of
    // commands that can start; it is dropped for the others.
    void perform(LumivaleCommand command, std::optional<std::string> startedBy, CommandSource source);
    // The same, completing once the command has run: what the caller reads right after
    // (startOutcome(), isAutoMode()) is where its command led. Nothing that comes later folds into
    // it. Callers bound how many of these wait at once.
    async::Task<> performAndWait(LumivaleCommand command, std::optional<std::string> startedBy, CommandSource source);
    // The popover's duration pick, in the same row: when it runs, a running manual, timed or
    // command session restarts as a timer of `minutes` (manual when absent), and an idle or auto
    // session stays as it is.
    void restartRunning(std::optional<std::int64_t> minutes, CommandSource source);
    // An evaluation asked for by a system event (wake, power, thermal, screen): requests that come
    // while one waits are one with it.
    async::Task<> tickForSystemEvent();
    // How the last start turned out, read right after awaiting it.
    StartOutcome startOutcome() const;

    // Reports.
    std::string leaseReason() const;
    AppStateReport stateReport(Date at) const;

private:
    using Operation = std::function<async::Task<>()>;

    // The queue.
    async::Task<> serialized(Operation operation);
    // The queued operations of the commands; each decides what to do when it runs.
    Operation timerOperation(std::optional<std::int64_t> minutes, std::optional<std::string> startedBy);
    Operation stopOperation();
    // A user's command, done as the row does it: from the session it meets when it runs.
    Operation commandOperation(const LumivaleCommand& command, std::optional<std::string> startedBy);
    async::Task<> performOutcome(CommandFold::Outcome outcome);
    // Starts the task that runs the row unless it runs.
    void runRow();
    // The waiting commands of the users' roads: run one by one within the budget.
    static async::Task<> runWaitingCommands(std::weak_ptr<AppController> weak, timers::MainExecutor& main,
                                            async::CancellationToken token);
    async::Task<> runNextWaitingCommand();
    CommandFold::Standing standing() const;
    async::Task<> performStart(SessionMode mode, std::optional<std::string> source);
    async::Task<> performStop(bool forceSleepIfLidClosed);

    // A reading the provider took on its own timer for the loop, and the watch list it was taken for.
    struct ScheduledReading {
        SystemSnapshot snapshot;
        std::vector<std::string> watching;
    };

    // Evaluation, lease and helper health. An evaluation starts from `scheduled` when it was taken
    // for the watch list the evaluation uses; otherwise it asks the provider for a reading.
    async::Task<> performTick(std::optional<ScheduledReading> scheduled = std::nullopt);
    // The loop's evaluation over its scheduled reading: queued like tick(), but the reading counts
    // only when the evaluation starts at once; one that had to wait its turn reads afresh.
    async::Task<> scheduledTick(ScheduledReading reading);
    async::Task<> performHelperRefresh(Date now);
    async::Task<> releaseLease(bool forceSleepIfLidClosed);
    async::Task<> pushEmergencyFloor();
    async::Task<> syncEmergencyFloor();
    SessionEndReason lossReason(const HelperError& error) const;
    void endSession(const SessionEndReason& reason, Date date);

    // An admitted agent event in its turn: the book, the agents seen, and an evaluation when the
    // working set changed.
    async::Task<> performIngest(AgentEvent event);

    // Activity, history, state report.
    void updateActivity();
    void appendLog(SessionLogEntry entry);
    void publishState(Date now);

    // Observed stores: write and notify only on a difference.
    template <class T> void assign(T& field, T value, Field which);
    void notify(Field which);
    void applySettings(Settings settings);

    static async::Task<> runLoop(std::weak_ptr<AppController> weak, timers::MainExecutor& main,
                                 std::shared_ptr<SnapshotProvider> snapshots, async::CancellationToken token);
    static async::Task<> consumeEvents(std::weak_ptr<AppController> weak, async::AsyncStream<HelperClientEvent> events,
                                       async::CancellationToken token);

    timers::MainExecutor& main_;

    // Observed state (besides the helper's reachability and the lease below).
    Session session_{SessionMode::manual()};
    std::optional<SystemSnapshot> snapshot_;
    std::vector<SessionWarning> warnings_;
    std::optional<AppIssue> issue_;
    SessionLog log_;
    AgentActivityBook agentBook_;
    std::set<std::string> hookSeenAgents_;
    Settings settings_;
    // settings_.validated(), kept in step with every change: evaluations read it on every tick.
    std::shared_ptr<const Settings> validated_;
    // What the engine gets: the validated settings with the hook agents that proved themselves;
    // rebuilt only when either changes.
    std::shared_ptr<const Settings> engineSettings_;
    std::shared_ptr<const Settings> engineSettingsBase_;

    // Ports and clock (the state reporter behind the publisher of its reports).
    std::shared_ptr<SnapshotProvider> snapshots_;
    std::shared_ptr<HelperGateway> gateway_;
    std::shared_ptr<SettingsStore> settingsStore_;
    std::shared_ptr<SessionLogStore> logStore_;
    Clock clock_;
    StateReportPublisher reports_;
    std::shared_ptr<ProcessActivity> activity_;
    Logger logger_;

    // The parts of their own: the hook entries, the session's notifications, what is known of the
    // helper, the lease, and the intake of agent events.
    HookIntegrations hooks_;
    SessionNotices notices_;
    HelperHealth health_;
    LeaseKeeper lease_;
    AgentIntake intake_;

    // Bookkeeping.
    std::int32_t processID_;
    async::OperationQueue queue_;
    // Users' commands waiting for their turn, the callers waiting for theirs to have run (told
    // false when the row is dropped at quit), and the task that runs them (present while it runs).
    CommandRow commands_;
    std::map<CommandRow::Ticket, async::OneShot<bool>> commandWaiters_;
    std::optional<async::Task<>> commandsTask_;
    std::optional<async::CancellationSource> commandsCancel_;
    bool commandsRunning_ = false;
    // An evaluation for system events waits: later requests are one with it.
    bool systemTickWaiting_ = false;
    std::optional<async::Task<>> loopTask_;
    std::optional<async::Task<>> eventsTask_;
    std::optional<async::CancellationSource> loopCancel_;
    std::optional<async::CancellationSource> eventsCancel_;
    // Loop and event tasks cancelled by stopLoop() that may not have ended yet.
    std::vector<async::Task<>> stoppedLoopTasks_;

    ObserverList<Observer> observers_;
};

} // namespace lumivale
