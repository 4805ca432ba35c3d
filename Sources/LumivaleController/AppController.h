// The application's orchestrator: one observable object confined to the main thread that owns the
// keep-awake session, the latest reading of the machine, the history, the coding-agent book and the
// user's settings, and runs the session engine over them. What is known of the privileged helper
// (HelperHealth), the lease (LeaseKeeper) and the admission of agent events (AgentEventAdmission)
// are kept by parts of their own that it owns; their changes reach its observers like its own. It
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

#include "LumivaleController/AgentEventAdmission.h"
#include "LumivaleController/AppIssue.h"
#include "LumivaleController/AppStatus.h"
#include "LumivaleController/Async/Cancellation.h"
#include "LumivaleController/Async/OperationQueue.h"
#include "LumivaleController/Async/Task.h"
#include "LumivaleController/Commands/CommandFold.h"
#include "LumivaleController/Commands/LumivaleCommand.h"
#include "LumivaleController/Commands/StartOutcome.h"
#include "LumivaleController/HelperHealth.h"
#include "LumivaleController/HelperReachability.h"
#include "LumivaleController/IntegrationStatus.h"
#include "LumivaleController/L10n/Localizer.h"
#include "LumivaleController/LeaseKeeper.h"
#include "LumivaleController/Ports/AgentIntegrationsPort.h"
#include "LumivaleController/Ports/HelperGateway.h"
#include "LumivaleController/Ports/Notifier.h"
#include "LumivaleController/Ports/ProcessActivity.h"
#include "LumivaleController/Ports/SessionLogStore.h"
#include "LumivaleController/Ports/SettingsStore.h"
#include "LumivaleController/Ports/SnapshotProvider.h"
#include "LumivaleController/Ports/StateReporter.h"
#include "LumivaleController/Presentation/MenuPresentation.h"
#include "LumivaleCore/AgentActivityBook.h"
#include "LumivaleCore/AgentEvent.h"
#include "LumivaleCore/LineThrottle.h"
#include "LumivaleCore/Session.h"
#include "LumivaleCore/SessionLog.h"
#include "LumivaleCore/SessionWarning.h"
#include "LumivaleCore/Settings.h"
#include "LumivaleCore/SystemSnapshot.h"
#include "LumivaleCore/TokenBucket.h"
#include "LumivaleIntegrations/AppStateReport.h"
#include "LumivaleXPC/HelperError.h"
#include "Platform/Observation/ObserverList.h"
#include "Platform/SystemLog/Logger.h"
#include "Platform/Timers/TimerService.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace lumivale {

class AppController : public std::enable_shared_from_this<AppController> {
    struct Passkey {};
    // Tests and benchmarks set up state that only later operations would build.
    friend class AppControllerProbe;

public:
    // The controller's only source of the current wall-clock time; called on the main thread.
    using Clock = std::function<Date()>;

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

    // The sources that other processes or the desktop can repeat at will (see perform()).
    enum class CommandSource { commandLine, url, hotKey };

    static constexpr double helperRecheckInterval = HelperHealth::recheckInterval;
    static constexpr double tickInterval = 5;
    static constexpr double stateReportInterval = 60;
    static constexpr std::int64_t agentEventLimit = AgentEventAdmission::keyLimit;
    static constexpr double agentEventWindow = AgentEventAdmission::window;
    static constexpr std::int64_t globalAgentEventLimit = AgentEventAdmission::globalLimit;
    static constexpr double hookStartNoticeInterval = 900;
    // How many admission keys the intake keeps, and how many sessions it lets the book hold.
    static constexpr std::size_t agentRateKeyLimit = AgentEventAdmission::keyCapacity;
    static constexpr std::size_t agentSessionLimit = 64;
    // How many admitted agent events may wait for their turn.
    static constexpr std::size_t waitingAgentEventLimit = AgentEventAdmission::waitingLimit;
    // Lines of admitted agent events per admission key and window: more than a key may pass in
    // counted events, so only a flood of ends meets the bound.
    static constexpr std::size_t agentEventLineLimit = 256;
    // Commands of the command line, URLs and the hot key run one after another as fast as they
    // finish while they stay within a budget of commandBurst at once and commandsPerSecond after
    // it: the helper grants each client twenty requests at once and two a second after, a command
    // makes at most one lease request, and the loop needs a few of its own. Beyond the budget the
    // waiting commands are folded into one (CommandFold), so a flood costs one run per token.
    static constexpr double commandBurst = 20;
    static constexpr double commandsPerSecond = 1.5;
    // At most this many commands wait one by one; later ones fold into the last.
    static constexpr std::size_t waitingCommandLimit = 64;
    static constexpr double renewInterval = LeaseKeeper::renewInterval;
    static constexpr double renewGiveUpAge = LeaseKeeper::renewGiveUpAge;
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
    ~AppController();
    AppController(const AppController&) = delete;
    AppController& operator=(const AppController&) = delete;

    // Observation. Observers run synchronously on the main thread right after the change, while
    // the returned observation lives (the rule of a round: ObserverList).
    Observation observe(Observer observer);

    // Observed state.
    const Session& session() const { return session_; }
    const std::optional<SystemSnapshot>& snapshot() const { return snapshot_; }
    const std::vector<SessionWarning>& warnings() const { return warnings_; }
    const HelperReachability& helper() const { return health_.reachability(); }
    bool isHoldingLease() const { return lease_.isHolding(); }
    const std::optional<AppIssue>& issue() const { return issue_; }
    const SessionLog& log() const { return log_; }
    const AgentActivityBook& agentBook() const { return agentBook_; }
    const std::map<AgentIntegration, HookInstallState>& integrationStates() const { return integrationStates_; }
    const std::optional<std::string>& integrationError() const { return integrationError_; }
    const std::set<std::string>& hookSeenAgents() const { return hookSeenAgents_; }
    const Settings& settings() const { return settings_; }

    // Settings edits from the views: the record is stored as given. A different record is saved at
    // once; a changed emergency floor also queues a floor sync (pushed when the helper is reachable
    // by the time it runs).
    void setSettings(Settings settings);
    void editSettings(const std::function<void(Settings&)>& edit);

    // Derived values, computed on every read.
    AppStatus status() const;
    bool helperBlocksStart() const;
    bool isActive() const;
    bool isAutoMode() const;
    std::vector<std::string> runningWatchedProcesses() const;
    std::vector<std::string> effectiveHookAgents() const;
    std::vector<AgentActivity> activeAgents(Date date) const;
    std::optional<double> remaining(Date date) const;
    const std::optional<AppStateReport>& lastReport() const { return lastReport_; }
    const std::optional<Date>& lastRenewAt() const { return lease_.lastRenewAt(); }
    const std::optional<Date>& lastHelperCheckAt() const { return health_.lastCheckAt(); }

    // Commands: each queues one operation and completes when it has finished. `startedBy` names
    // who started a session from outside the popover; it only feeds the start notice.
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

    // Agent-event intake: one queued operation per event, admitted on arrival under per-agent and
    // global rate limits (AgentEventAdmission), with the book kept to 64 sessions without dropping
    // working ones.
    async::Task<> ingest(AgentEvent event);

    // Hook integration status. Synchronous, not queued; without the integrations port every agent
    // reads as not installed and the actions do nothing.
    void refreshIntegrations();
    IntegrationStatus integrationStatus(AgentIntegration agent) const;
    void installHooks(AgentIntegration agent);
    void uninstallHooks(AgentIntegration agent);

    // Commands from URLs and the command-line tool: one queued controller command each.
    // `startedBy` names the starter of commands that can start; it is dropped for the others.
    async::Task<> perform(LumivaleCommand command, std::optional<std::string> startedBy);
    // The same from a source that other processes or the desktop can repeat at will; returns at
    // once. The commands of these sources wait in one row, in the order they came, and each runs
    // as soon as the one before has finished, so any row ends where running it in order ends. A
    // flood is bounded without losing that: past waitingCommandLimit, and whenever the budget
    // (commandBurst, commandsPerSecond) makes the next one wait, the waiting commands fold into
    // one that leads where they would have led (CommandFold), with one log line saying how many.
    void perform(LumivaleCommand command, std::optional<std::string> startedBy, CommandSource source);
    // An evaluation asked for by a system event (wake, power, thermal, screen): requests that come
    // while one waits are one with it.
    async::Task<> tickForSystemEvent();
    // How the last start turned out, read right after awaiting it.
    StartOutcome startOutcome() const;

    // Menu presentation over the current state.
    std::optional<std::int64_t> timerSelection(std::optional<std::int64_t> stored,
                                               const std::vector<std::int64_t>& presets) const;
    MenuPresentation::AutoActivity autoActivity(Date at) const;

    // Reports.
    void clearHistory();
    std::string leaseReason() const;
    AppStateReport stateReport(Date at) const;

private:
    using Operation = std::function<async::Task<>()>;

    // The queue.
    async::Task<> serialized(Operation operation);
    // The queued operations of the commands; each decides what to do when it runs.
    Operation timerOperation(std::optional<std::int64_t> minutes, std::optional<std::string> startedBy);
    Operation stopOperation();
    Operation toggleOperation(std::optional<std::string> startedBy);
    Operation startIfIdleOperation(std::optional<std::string> startedBy);
    Operation toggleAutoOperation(std::optional<std::string> startedBy);
    Operation setAutoOperation(bool on, std::optional<std::string> startedBy);
    Operation commandOperation(const LumivaleCommand& command, std::optional<std::string> startedBy);
    // The waiting commands of the repeatable sources: run one by one within the budget.
    static async::Task<> runWaitingCommands(std::weak_ptr<AppController> weak, timers::MainExecutor& main,
                                            async::CancellationToken token);
    async::Task<> runNextWaitingCommand();
    void foldWaitingCommands();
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
    SessionEndReason reasonForLeaseFailure(const HelperError& error) const;
    void endSession(const SessionEndReason& reason, Date date);

    // Agent-event intake.
    async::Task<> performIngest(AgentEvent event);
    void logRefusal(const AgentEventAdmission::Verdict& verdict, const std::string& key);
    void logEvent(const AgentEvent& event, const std::string& key, Date now);
    bool isKnownAgent(std::string_view name) const;
    void noticeHookStart(const AgentEvent& event, Date now);

    // Warnings, notices, activity, history, state report.
    void updateWarnings(std::vector<SessionWarning> warnings);
    void notifyEnded(const SessionEndReason& reason);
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
    std::map<AgentIntegration, HookInstallState> integrationStates_;
    std::optional<std::string> integrationError_;
    std::set<std::string> hookSeenAgents_;
    Settings settings_;
    // settings_.validated(), kept in step with every change: evaluations read it on every tick.
    std::shared_ptr<const Settings> validated_;
    // What the engine gets: the validated settings with the hook agents that proved themselves;
    // rebuilt only when either changes.
    std::shared_ptr<const Settings> engineSettings_;
    std::shared_ptr<const Settings> engineSettingsBase_;

    // Ports and clock.
    std::shared_ptr<SnapshotProvider> snapshots_;
    std::shared_ptr<HelperGateway> gateway_;
    std::shared_ptr<SettingsStore> settingsStore_;
    std::shared_ptr<SessionLogStore> logStore_;
    std::shared_ptr<Notifier> notifier_;
    Clock clock_;
    std::shared_ptr<AgentIntegrationsPort> integrations_;
    std::shared_ptr<StateReporter> stateReporter_;
    std::shared_ptr<ProcessActivity> activity_;
    Localizer text_;

    // What is known of the helper, the lease, and which agent events get in.
    HelperHealth health_;
    LeaseKeeper lease_;
    AgentEventAdmission admission_;
    // Sessions with agent events waiting for their turn: how many, and the last one when it is an
    // end (a newer end of the session takes its place).
    struct WaitingSession {
        std::size_t events = 0;
        std::shared_ptr<AgentEvent> end;
    };
    std::map<std::string, WaitingSession> waitingSessions_;
    // The intake's per-event lines, bounded per admission key.
    std::map<std::string, LineThrottle> eventLines_;
    LineThrottle fullBookLines_{1, agentEventWindow};
    std::optional<Date> lastHookStartNotice_;
    Logger logger_;

    // Bookkeeping.
    std::int32_t processID_;
    std::optional<AppStateReport> lastReport_;
    std::set<std::string> notifiedWarnings_;
    async::OperationQueue queue_;
    // Commands of the repeatable sources waiting for their turn, in the order they came, and the
    // task that runs them (present while it runs).
    std::deque<CommandFold> waitingCommands_;
    // The budget ran out: newcomers fold into the last waiting command until it runs.
    bool foldingCommands_ = false;
    TokenBucket commandBudget_{commandBurst, commandsPerSecond};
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
