/*
 * Runs keep-awake sessions: it starts and ends them, evaluates them against system readings and
 * agent events, and holds the helper's lease while the evaluation asks for it. Work that changes
 * the session, lease or agent book goes through serialized(), which runs one operation at a time.
 * The perform... methods are the bodies of such operations and call each other directly, while
 * public entry points queue them. The polling loop, helper events, user commands and agent events
 * all lead to performTick(), which evaluates the session, keeps or releases the lease and
 * publishes the state. Observers hear of a change through assign() or notify().
 */
#include "LumivaleController/AppController.h"

#include "LumivaleController/Async/Detach.h"
#include "LumivaleController/Async/HelperOutcome.h"
#include "LumivaleController/Async/ResumeOn.h"
#include "LumivaleController/Async/Sleep.h"
#include "LumivaleCore/SessionEngine.h"
#include "LumivaleIntegrations/DisplayText.h"
#include "LumivaleXPC/LumivaleBuildConfig.h"
#include "LumivaleXPC/LumivaleClientID.h"

#include <algorithm>
#include <array>
#include <utility>

namespace lumivale {

namespace {

// Reduces sessions to their ids, so that performIngest() can compare who was working before and
// after an event without regard to order or to other fields.
std::set<std::string> ids(const std::vector<AgentActivity>& sessions) {
    std::set<std::string> result;
    for (const auto& session : sessions) result.insert(session.id());
    return result;
}

} // namespace

// The controller has to live in a shared_ptr: serialized() calls shared_from_this(), and the loop,
// event and command tasks are given weak_from_this().
std::shared_ptr<AppController>
AppController::create(timers::MainExecutor& main, std::shared_ptr<SnapshotProvider> snapshots,
                      std::shared_ptr<HelperGateway> gateway, std::shared_ptr<SettingsStore> settingsStore,
                      std::shared_ptr<SessionLogStore> logStore, std::shared_ptr<Notifier> notifier,
                      std::shared_ptr<AgentIntegrationsPort> integrations, std::shared_ptr<StateReporter> stateReporter,
                      std::shared_ptr<ProcessActivity> activity, Clock clock, std::int32_t processID, Localizer text,
                      std::shared_ptr<LogSink> logSink) {
    return std::make_shared<AppController>(Passkey{}, main, std::move(snapshots), std::move(gateway),
                                           std::move(settingsStore), std::move(logStore), std::move(notifier),
                                           std::move(integrations), std::move(stateReporter), std::move(activity),
                                           std::move(clock), processID, std::move(text), std::move(logSink));
}

// Members are initialized in the order the class declares them, not in the order written here.
// That order matters: text is copied into hooks_ before it is moved into notices_, health_ and
// lease_ dereference gateway_, and intake_ is given logger_. The callbacks capture a plain this
// and do no more than forward to notify().
AppController::AppController(Passkey, timers::MainExecutor& main, std::shared_ptr<SnapshotProvider> snapshots,
                             std::shared_ptr<HelperGateway> gateway, std::shared_ptr<SettingsStore> settingsStore,
                             std::shared_ptr<SessionLogStore> logStore, std::shared_ptr<Notifier> notifier,
                             std::shared_ptr<AgentIntegrationsPort> integrations,
                             std::shared_ptr<StateReporter> stateReporter, std::shared_ptr<ProcessActivity> activity,
                             Clock clock, std::int32_t processID, Localizer text, std::shared_ptr<LogSink> logSink)
    : main_(main), snapshots_(std::move(snapshots)), gateway_(std::move(gateway)),
      settingsStore_(std::move(settingsStore)), logStore_(std::move(logStore)), clock_(std::move(clock)),
      reports_(std::move(stateReporter)), activity_(std::move(activity)),
      logger_(LumivaleBuildConfig::bundleID(), "agents", std::move(logSink)),
      hooks_(std::move(integrations), text,
             [this](HookIntegrations::Change change) {
                 notify(change == HookIntegrations::Change::states ? Field::integrationStates
                                                                   : Field::integrationError);
             }),
      notices_(std::move(notifier), std::move(text)), health_(*gateway_, [this] { notify(Field::helper); }),
      lease_(*gateway_, health_, [this] { notify(Field::isHoldingLease); }), intake_(logger_), processID_(processID),
      queue_(main) {
    settings_ = settingsStore_->load().validated();
    // An immutable copy behind a shared pointer. A change of settings replaces the pointer and
    // never alters the object, so an evaluation that is suspended keeps reading the values it
    // began with.
    validated_ = std::make_shared<const Settings>(settings_.validated());
    log_ = logStore_->load();
}

AppController::~AppController() {
    // The loop and the event consumer would end at their next check; cancelling lets them end now.
    if (loopCancel_) loopCancel_->cancel();
    if (eventsCancel_) eventsCancel_->cancel();
    // The command task holds no strong reference while it pauses between commands, so the
    // controller can be destroyed during that pause; the cancellation ends the sleep early.
    if (commandsCancel_) commandsCancel_->cancel();
}

Observation AppController::observe(Observer observer) { return observers_.add(std::move(observer)); }

void AppController::notify(Field which) { observers_.notify(which); }

// Equal values notify nobody, which keeps the regular evaluations quiet while nothing changes. The
// field is written before the notification, so an observer that reads back sees the new value.
template <class T> void AppController::assign(T& field, T value, Field which) {
    if (field == value) return;
    field = std::move(value);
    notify(which);
}

// The edit works on a copy, because applySettings() needs the untouched current settings to tell
// whether anything changed and what the previous floor was.
void AppController::editSettings(const std::function<void(Settings&)>& edit) {
    Settings copy = settings_;
    edit(copy);
    applySettings(std::move(copy));
}

// settings_ keeps the values as they were given, and these are what is saved and shown; validated_
// is derived from them and is what evaluations use. Both are in place before observers are
// notified, so an observer never meets a mix of old and new.
void AppController::applySettings(Settings next) {
    if (next == settings_) return;
    const Settings previous = std::exchange(settings_, std::move(next));
    validated_ = std::make_shared<const Settings>(settings_.validated());
    settingsStore_->save(settings_);
    notify(Field::settings);
    if (previous.emergencyFloorPercent != settings_.emergencyFloorPercent) {
        // A task of its own: the edit does not wait for the helper.
        main_.post([weak = weak_from_this()] {
            // Captures a weak pointer, so a posted task that runs after the controller is gone
            // does nothing.
            if (auto self = weak.lock()) async::detach(self->syncEmergencyFloor(), self->logger_);
        });
    }
}

bool AppController::helperBlocksStart() const { return health_.blocksStart(); }

bool AppController::isActive() const { return session_.state.isActive(); }

// The mode outlives the session: an ended automatic session still carries its mode, hence the
// additional test for an active one.
bool AppController::isAutoMode() const { return session_.mode.isAuto() && isActive(); }

// The order decides. A running session is reported even if the helper has just become unreachable,
// but a blocked helper hides how the last session ended. stateReport() follows the same order and
// has to change along with this one.
AppStatus AppController::status() const {
    const auto& state = session_.state;
    if (state.isHolding()) return AppStatus::holding();
    if (state.isArmed()) return AppStatus::armed();
    if (helperBlocksStart()) return AppStatus::helperMissing();
    if (const auto* reason = state.endReason()) return AppStatus::ended(*reason);
    return AppStatus::idle();
}

// Keeps the order of the settings, not that of the reading. Before the first evaluation there is
// no snapshot and the list is empty.
std::vector<std::string> AppController::runningWatchedProcesses() const {
    std::vector<std::string> running;
    if (!snapshot_) return running;
    for (const auto& name : settings_.autoModeProcesses)
        if (snapshot_->runningProcesses.contains(name)) running.push_back(name);
    return running;
}

// An agent counts once its hook is listed in the settings and an event from it has reached
// performIngest() during the life of this controller. An installed hook that has not reported yet
// is left out.
std::vector<std::string> AppController::effectiveHookAgents() const {
    std::vector<std::string> agents;
    for (const auto& agent : settings_.hookIntegratedAgents)
        if (hookSeenAgents_.contains(agent)) agents.push_back(agent);
    return agents;
}

std::vector<AgentActivity> AppController::activeAgents(Date date) const {
    return agentBook_.active(date, validated_->agentStaleTimeout);
}

// Seconds until the earlier of two ends: that of the timer and that of the longest allowed hold,
// which counts from holdingSince and applies only while holding. With a timer ending in 3600 s, a
// hold that began 600 s ago and a limit of 1800 s, the limit is 1200 s away and 1200 is returned.
// No value means that neither end applies; an end already passed gives 0.
std::optional<double> AppController::remaining(Date date) const {
    if (!isActive()) return std::nullopt;
    std::optional<Date> earliest = session_.mode.timedUntil();
    if (session_.state.isHolding() && settings_.maxSessionDuration && session_.holdingSince) {
        const Date limit = *session_.holdingSince + *settings_.maxSessionDuration;
        if (!earliest || limit < *earliest) earliest = limit;
    }
    if (!earliest) return std::nullopt;
    return std::max(0.0, *earliest - date);
}

// Waits for its turn in the queue, runs the operation and holds the turn until it has finished,
// suspensions included. An operation must not await another serialized() call, since that one
// would wait for the turn held here. The operation is taken by value because a lambda coroutine
// reads its captures through the closure object, which has to live in this frame until the
// coroutine ends.
async::Task<> AppController::serialized(Operation operation) {
    // The operation keeps the controller alive until it has finished.
    auto self = shared_from_this();
    const auto turn = co_await queue_.turn();
    try {
        // An exception stops here and is logged. The caller's await ends normally, so callers
        // learn of a failure from the state, such as issue_, and not from an exception.
        co_await operation();
    } catch (const std::exception& error) {
        // Operations absorb every failure of the ports they know; this is a fault of a port.
        logger_.fault("Controller operation failed: {}", error.what());
    } catch (...) {
        logger_.fault("Controller operation failed");
    }
}

// Brings background work to an end and returns once none is left running. The loop tasks come
// first and the command task second, because both submit operations; the empty operation at the
// end then waits for what is still in the queue.
async::Task<> AppController::settle() {
    stopLoop();
    // The application is going away: no operation still to come takes a lease.
    lease_.stopForQuit();
    // The list is moved into a local before the waiting starts, so that a stopLoop() call during a
    // suspension cannot change the vector being iterated.
    auto stopped = std::exchange(stoppedLoopTasks_, {});
    for (auto& task : stopped) co_await task;
    // Commands still waiting would start nothing now; the task that runs them ends.
    if (commandsCancel_) commandsCancel_->cancel();
    if (auto commands = std::exchange(commandsTask_, std::nullopt)) co_await *commands;
    commands_.clear();
    // Callers of commands that never ran are released here, or performAndWait() would stay
    // suspended. The value false marks a command that did not run, although performAndWait() does
    // not look at it.
    for (auto& [ticket, waiter] : std::exchange(commandWaiters_, {})) waiter.complete(false);
    // Operations run in submission order: once this one runs, every earlier one has finished.
    co_await serialized([]() -> async::Task<> { co_return; });
}

// Does nothing while a loop is running. After stopLoop() it may be called again and makes new
// cancellation sources, since the old ones stay cancelled.
void AppController::startLoop() {
    if (loopTask_) return;
    loopCancel_.emplace();
    loopTask_.emplace(runLoop(weak_from_this(), main_, snapshots_, loopCancel_->token()));
    eventsCancel_.emplace();
    eventsTask_.emplace(consumeEvents(weak_from_this(), gateway_->events(), eventsCancel_->token()));
}

void AppController::stopLoop() {
    // The cancelled tasks end at their next step; they are kept until then, so that settle() can
    // wait for their ends.
    std::erase_if(stoppedLoopTasks_, [](const auto& task) { return task.isReady(); });
    // Cancels before the source is dropped, as the running task holds a token of it. The task
    // itself is moved away and not destroyed, because it may be in the middle of an evaluation.
    if (loopCancel_) loopCancel_->cancel();
    if (loopTask_) stoppedLoopTasks_.push_back(std::move(*loopTask_));
    loopTask_.reset();
    loopCancel_.reset();
    if (eventsCancel_) eventsCancel_->cancel();
    if (eventsTask_) stoppedLoopTasks_.push_back(std::move(*eventsTask_));
    eventsTask_.reset();
    eventsCancel_.reset();
}

// Evaluates, then pauses for tickInterval, until it is cancelled or the controller is gone. It
// receives what it needs during the pause as parameters, because it may not touch the controller
// then: a strong reference held there would keep the controller alive for as long as the loop
// runs.
async::Task<> AppController::runLoop(std::weak_ptr<AppController> weak, timers::MainExecutor& main,
                                     std::shared_ptr<SnapshotProvider> snapshots, async::CancellationToken token) {
    // Starts as a task of its own, not inside startLoop().
    co_await async::resumeOn(main);
    std::optional<ScheduledReading> scheduled;
    while (!token.isCancelled()) {
        std::vector<std::string> watching;
        {
            auto self = weak.lock();
            if (!self) co_return;
            if (scheduled) co_await self->scheduledTick(std::move(*scheduled));
            else co_await self->tick();
            // A moved-from optional still counts as filled. Without the reset the next round would
            // evaluate an empty reading as if it were a scheduled one.
            scheduled.reset();
            // Copied after the evaluation, so that edits made during it already count for the next
            // reading.
            watching = self->validated_->autoModeProcesses;
        } // the loop lets go of the controller while it sleeps
        if (!snapshots->offersScheduledReadings()) {
            co_await async::sleep(main, tickInterval, token);
            continue;
        }
        // The pause and the next reading in one: the provider's timer takes the reading off the
        // main thread, and its result is the main thread's only wake-up until the evaluation.
        auto reading = co_await snapshots->snapshotAfter(tickInterval, watching, token);
        // The watch list travels with the reading, so that performTick() can see whether the list
        // was edited in the meantime. If no reading came, scheduled stays empty and the next round
        // takes one itself, unless the loop was cancelled.
        if (reading) scheduled = ScheduledReading{std::move(*reading), std::move(watching)};
    }
}

// Handles one event at a time and holds the controller only while doing so. It ends when next()
// yields no event.
async::Task<> AppController::consumeEvents(std::weak_ptr<AppController> weak,
                                           async::AsyncStream<HelperClientEvent> events,
                                           async::CancellationToken token) {
    while (auto event = co_await events.next(token)) {
        if (auto self = weak.lock()) co_await self->handle(*event);
    }
}

namespace {

// A timer of at most a hundred years: minutes × 60 never overflows and the end stays a date every
// writer can represent.
constexpr std::int64_t maxTimerMinutes = 100LL * 366 * 24 * 60;

} // namespace

// Replaces a session that is already running. The commands from here to setAuto() enter the
// operation queue directly; they do not pass through commands_ and are therefore not folded with
// others.
async::Task<> AppController::start(SessionMode mode, std::optional<std::string> startedBy) {
    return serialized(
        [this, mode = std::move(mode), startedBy = std::move(startedBy)] { return performStart(mode, startedBy); });
}

async::Task<> AppController::startTimer(std::optional<std::int64_t> minutes, std::optional<std::string> startedBy) {
    return serialized(timerOperation(minutes, std::move(startedBy)));
}

async::Task<> AppController::stop() { return serialized(stopOperation()); }

async::Task<> AppController::toggle(std::optional<std::string> startedBy) {
    return serialized(commandOperation(LumivaleCommand::toggle(), std::move(startedBy)));
}

async::Task<> AppController::startIfIdle(std::optional<std::string> startedBy) {
    return serialized(commandOperation(LumivaleCommand::on(), std::move(startedBy)));
}

async::Task<> AppController::toggleAuto(std::optional<std::string> startedBy) {
    return serialized(commandOperation(LumivaleCommand::automatic(), std::move(startedBy)));
}

async::Task<> AppController::setAuto(bool on, std::optional<std::string> startedBy) {
    return serialized(commandOperation(LumivaleCommand::setAuto(on), std::move(startedBy)));
}

// Without minutes, or with fewer than one, the session has no end and runs in manual mode.
// Otherwise 90 minutes give an end 5400 s after the operation starts.
AppController::Operation AppController::timerOperation(std::optional<std::int64_t> minutes,
                                                       std::optional<std::string> startedBy) {
    return [this, minutes, startedBy = std::move(startedBy)] {
        // The end counts from when the operation runs, not from the call.
        SessionMode mode = SessionMode::manual();
        if (minutes && *minutes >= 1) {
            const auto bounded = std::min(*minutes, maxTimerMinutes);
            mode = SessionMode::timed(clock_() + static_cast<double>(bounded) * 60.0);
        }
        return performStart(std::move(mode), startedBy);
    };
}

AppController::Operation AppController::stopOperation() {
    return [this] { return performStop(true); };
}

// Not a coroutine itself: when called, the lambda reads standing() and returns the task of
// performOutcome(). Two toggles queued in a row therefore each act on the state the one before has
// left.
AppController::Operation AppController::commandOperation(const LumivaleCommand& command,
                                                         std::optional<std::string> startedBy) {
    // What the command does is decided when it runs, from the session it meets then.
    return
        [this, fold = CommandFold::of(command, std::move(startedBy))] { return performOutcome(fold.from(standing())); };
}

// Runs inside an operation, so it calls performStop() and the start operations directly and does
// not queue them. An outcome that is neither a stop nor a start changes nothing.
async::Task<> AppController::performOutcome(CommandFold::Outcome outcome) {
    if (std::holds_alternative<CommandFold::Stop>(outcome)) {
        co_await performStop(true);
    } else if (const auto* start = std::get_if<CommandFold::Start>(&outcome)) {
        const auto operation = start->automatic ? Operation([this, startedBy = start->startedBy] {
            return performStart(SessionMode::automatic(), startedBy);
        })
                                                : timerOperation(start->minutes, start->startedBy);
        co_await operation();
    }
}

// Puts the command in the waiting row and returns at once. The name of who started is dropped for
// a command that cannot start a session.
void AppController::perform(LumivaleCommand command, std::optional<std::string> startedBy, CommandSource) {
    if (!command.canStart()) startedBy.reset();
    commands_.add(CommandFold::of(command, std::move(startedBy)));
    runRow();
}

async::Task<> AppController::performAndWait(LumivaleCommand command, std::optional<std::string> startedBy,
                                            CommandSource) {
    // The caller keeps the controller until its command has run.
    auto self = shared_from_this();
    if (!command.canStart()) startedBy.reset();
    const async::OneShot<bool> ran{main_};
    // The waiter is registered before the row is set going, so that the command finds it however
    // soon it runs. The copy in the map and ran share one completion.
    commandWaiters_.emplace(commands_.addAwaited(CommandFold::of(command, std::move(startedBy))), ran);
    runRow();
    co_await ran;
}

void AppController::restartRunning(std::optional<std::int64_t> minutes, CommandSource) {
    commands_.add(CommandFold::restartRunning(minutes));
    runRow();
}

// At most one task works through the row. While commandsRunning_ is set, an added command is
// picked up by the task already running. The flag is set before the task is created, so that a
// task which ends early and clears it is not overruled afterwards.
void AppController::runRow() {
    if (commandsRunning_) return;
    commandsRunning_ = true;
    commandsCancel_.emplace();
    commandsTask_.emplace(runWaitingCommands(weak_from_this(), main_, commandsCancel_->token()));
}

// Works through the waiting commands until the row is empty, the task is cancelled or the
// controller is gone. Each round either runs one command, when pauseBeforeNext() gives no pause,
// or sleeps for the pause and looks again, since the row may have changed by then.
async::Task<> AppController::runWaitingCommands(std::weak_ptr<AppController> weak, timers::MainExecutor& main,
                                                async::CancellationToken token) {
    while (!token.isCancelled()) {
        std::optional<double> pause;
        {
            auto self = weak.lock();
            if (!self) co_return;
            if (self->commands_.empty()) {
                // No suspension lies between finding the row empty and clearing the flag, so a
                // command added on the main thread either is seen here or starts a new task
                // through runRow().
                self->commandsRunning_ = false;
                co_return;
            }
            pause = self->commands_.pauseBeforeNext(MonotonicInstant{self->clock_().secondsSince1970});
            if (!pause) {
                auto next = self->runNextWaitingCommand();
                co_await next;
            }
        } // the task lets go of the controller while it waits
        // After a command, the next one starts as posted work: a caller told that its command ran
        // (its resumption posted before) reads where the command led before anything else runs.
        if (!pause) co_await async::resumeOn(main);
        else co_await async::sleep(main, *pause, token);
    }
    // After a cancellation the flag has to be cleared here too, or runRow() would never start
    // another task.
    if (auto self = weak.lock()) self->commandsRunning_ = false;
}

namespace {

// Tells the caller waiting for a command that it has run, however its operation ended.
class RanNotice {
public:
    explicit RanNotice(std::optional<async::OneShot<bool>> waiter) : waiter_(std::move(waiter)) {}
    RanNotice(const RanNotice&) = delete;
    RanNotice& operator=(const RanNotice&) = delete;
    // Doing this in the destructor covers an early return and an exception as well as the normal
    // end. Copying is disabled because each copy would report the completion again.
    ~RanNotice() {
        if (waiter_) waiter_->complete(true);
    }

private:
    std::optional<async::OneShot<bool>> waiter_;
};

} // namespace

// The command is taken from the row inside the operation, not before, so whatever was added or
// cleared while this operation waited for its turn counts.
async::Task<> AppController::runNextWaitingCommand() {
    return serialized([this]() -> async::Task<> {
        auto next = commands_.takeNext();
        if (!next) co_return;
        std::optional<async::OneShot<bool>> waiter;
        if (next->ticket) {
            // Taking the waiter out of the map makes this operation the one to complete it;
            // settle() later finds only those whose commands did not run. A command added by
            // perform() has no waiter.
            if (auto found = commandWaiters_.extract(*next->ticket)) waiter = std::move(found.mapped());
        }
        // Created before the outcome is performed, so that it is destroyed after it and the caller
        // resumes only once the command is done.
        const RanNotice notice{std::move(waiter)};
        const CommandFold& command = next->command;
        const CommandFold::Outcome outcome = command.from(standing());
        if (command.count() > 1)
            logger_.notice("{} waiting commands folded into one: {}", command.count(), describe(outcome));
        co_await performOutcome(outcome);
    });
}

CommandFold::Standing AppController::standing() const {
    if (!isActive()) return CommandFold::Standing::inactive;
    return isAutoMode() ? CommandFold::Standing::automatic : CommandFold::Standing::running;
}

// Stopping the loop and barring new leases happen at the call itself, ahead of operations already
// queued; only the stop waits for its turn.
async::Task<> AppController::prepareForQuit(bool forceSleepIfLidClosed) {
    stopLoop();
    // Operations queued after this one (a start from the command line, an agent event) must not
    // take a new lease after the release below: the application is going away.
    lease_.stopForQuit();
    return serialized([this, forceSleepIfLidClosed] { return performStop(forceSleepIfLidClosed); });
}

async::Task<> AppController::tick() {
    return serialized([this] { return performTick(); });
}

// If another operation is running or waiting, the reading would be stale by the time its turn
// came, so it is dropped and performTick() takes a new one.
async::Task<> AppController::scheduledTick(ScheduledReading reading) {
    // Free and nobody waiting: the operation starts right now, while the reading is fresh.
    const bool startsAtOnce = !queue_.isBusy() && queue_.waitingCount() == 0;
    return serialized([this, startsAtOnce, reading = std::move(reading)]() mutable {
        return startsAtOnce ? performTick(std::move(reading)) : performTick();
    });
}

// Several system events in a row share one evaluation: while one is waiting for its turn, further
// calls return at once without waiting for it.
async::Task<> AppController::tickForSystemEvent() {
    if (systemTickWaiting_) co_return;
    systemTickWaiting_ = true;
    auto task = serialized([this]() -> async::Task<> {
        // Cleared when the evaluation begins, not when it ends. An event that arrives during the
        // evaluation may not be covered by its reading and so queues another one.
        systemTickWaiting_ = false;
        co_await performTick();
    });
    co_await task;
}

async::Task<> AppController::refreshHelper() {
    return serialized([this] { return performHelperRefresh(clock_()); });
}

// The content of the event is not looked at: any event is passed on as a lost connection, and
// lease_ decides whether that calls for an evaluation now.
async::Task<> AppController::handle(HelperClientEvent) {
    return serialized([this]() -> async::Task<> {
        if (lease_.connectionLost()) co_await performTick();
    });
}

// With the helper out of reach nothing is sent. The new floor is not lost: performHelperRefresh()
// compares the floors on the next successful read and pushes it then.
async::Task<> AppController::syncEmergencyFloor() {
    return serialized([this]() -> async::Task<> {
        if (health_.reachability().isReachable()) co_await pushEmergencyFloor();
    });
}

// Starts a session, ending a running one first. The helper is checked before the running session
// is touched, so a start refused for a missing or incompatible helper sets issue_ and leaves that
// session as it was.
async::Task<> AppController::performStart(SessionMode mode, std::optional<std::string> source) {
    if (lease_.isStoppedForQuit()) co_return; // the application is going away
    const Date now = clock_();
    if (!health_.reachability().isReachable()) co_await performHelperRefresh(now);
    if (health_.reachability().isIncompatible()) {
        assign(issue_, std::optional(AppIssue::helperIncompatible()), Field::issue);
        co_return;
    }
    if (health_.reachability().isMissing()) {
        assign(issue_, std::optional(AppIssue::helperUnavailable()), Field::issue);
        co_return;
    }
    if (isActive()) {
        Session ended = session_;
        auto entry = ended.end(SessionEndReason::userStopped(), now);
        assign(session_, std::move(ended), Field::session);
        if (entry) appendLog(std::move(*entry));
    }
    Session fresh{std::move(mode)};
    fresh.start(now);
    assign(session_, std::move(fresh), Field::session);
    assign(warnings_, {}, Field::warnings);
    notices_.sessionStarted();
    // Cleared before the evaluation below, so that an issue arising in it remains visible.
    assign(issue_, std::optional<AppIssue>{}, Field::issue);
    if (source) notices_.startedBy(*source, settings_.notifyOnEnd);
    // Evaluates at once, so the new session does not wait for the next round of the loop to get
    // its lease; it may also end right here, which startOutcome() then reports.
    co_await performTick();
}

// The lease is released even if no session is active, for example when an earlier release failed.
// updateActivity() comes after the release because it looks at whether the lease is still held.
async::Task<> AppController::performStop(bool forceSleepIfLidClosed) {
    const Date now = clock_();
    if (isActive()) {
        Session ended = session_;
        auto entry = ended.end(SessionEndReason::userStopped(), now);
        assign(session_, std::move(ended), Field::session);
        if (entry) appendLog(std::move(*entry));
    }
    assign(warnings_, {}, Field::warnings);
    if (lease_.isHolding()) co_await releaseLease(forceSleepIfLidClosed);
    updateActivity();
    publishState(now);
}

// One evaluation: take a reading, recheck the helper if due, prune the agent book, let the engine
// decide, then bring the log, notices and lease into line. The time is read once at the start and
// used throughout, so all steps agree on it. It must run inside an operation, because the session
// and the agent book have to stay unchanged across its suspensions.
async::Task<> AppController::performTick(std::optional<ScheduledReading> scheduled) {
    const Date now = clock_();
    // Edits made while this evaluation is suspended count from the next one on.
    const std::shared_ptr<const Settings> s = validated_;

    // A scheduled reading taken for another watch list (edited during the pause) does not count.
    SystemSnapshot reading;
    if (scheduled && scheduled->watching == s->autoModeProcesses) {
        reading = std::move(scheduled->snapshot);
        // The scheduled reading was taken slightly earlier; with this timestamp the engine sees
        // the same time in the reading and in now.
        reading.timestamp = now;
    } else {
        reading = co_await snapshots_->snapshot(s->autoModeProcesses, now);
    }
    assign(snapshot_, std::optional(reading), Field::snapshot);

    if (health_.isRecheckDue(now)) co_await performHelperRefresh(now);

    // Pruning only removes sessions, so a change shows in the count.
    const auto booked = agentBook_.sessions().size();
    agentBook_.prune(now);
    if (agentBook_.sessions().size() != booked) notify(Field::agentBook);

    auto hookAgents = effectiveHookAgents();
    // The engine's settings are the validated ones with the hook agents narrowed to those heard
    // from. They are rebuilt only when one of the two has changed. Comparing pointers is enough,
    // because every change of settings creates a new object, and engineSettingsBase_ keeps the old
    // one alive so that its address cannot be reused.
    if (!engineSettings_ || engineSettingsBase_ != s || engineSettings_->hookIntegratedAgents != hookAgents) {
        auto engineSettings = std::make_shared<Settings>(*s);
        engineSettings->hookIntegratedAgents = std::move(hookAgents);
        engineSettings_ = std::move(engineSettings);
        engineSettingsBase_ = s;
    }
    Evaluation evaluation = SessionEngine::evaluate(session_, reading, *engineSettings_, agentBook_.sessions(), now);

    assign(session_, std::move(evaluation.session), Field::session);
    // The session is assigned first, so an observer told of the new log entry already sees the
    // session that follows it.
    if (evaluation.completedHold) appendLog(std::move(*evaluation.completedHold));
    assign(warnings_, std::move(evaluation.warnings), Field::warnings);
    notices_.warnings(warnings_, settings_.notifyOnEnd);
    if (evaluation.endedNow && evaluation.endReason) notices_.ended(*evaluation.endReason, settings_.notifyOnEnd);

    if (evaluation.keepAwake) {
        // Between renewals an evaluation of a hold has nothing to ask the helper.
        if (lease_.isCallDue(now))
            if (const auto loss = co_await lease_.keep(now, [this] { return leaseReason(); }))
                endSession(
                    loss->acquisitionError ? lossReason(*loss->acquisitionError) : SessionEndReason::helperLost(), now);
    } else {
        // Once no hold is wanted, the last successful call must not count towards the next hold.
        lease_.forgetLastSuccess();
        if (lease_.isHolding()) co_await releaseLease(true);
    }

    updateActivity();
    publishState(now);
}

// Reads the helper's status and brings issue_ and the floor into line with it. Without an answer
// both stay as they are.
async::Task<> AppController::performHelperRefresh(Date now) {
    const auto read = co_await health_.refresh(now);
    if (!read) co_return;
    const HelperStatus& status = *read;

    if (issue_) {
        const bool appLeaseListed = std::any_of(status.leases.begin(), status.leases.end(), [](const auto& lease) {
            return lease.clientID == LumivaleClientID::app;
        });
        const bool clears = std::visit(
            [&](const auto& issue) {
                using Issue = std::decay_t<decltype(issue)>;
                // A failed release is settled once the helper no longer lists a lease of this app.
                // A failed floor sync stays until pushEmergencyFloor() succeeds, and the two
                // helper issues are settled by the answer itself.
                if constexpr (std::is_same_v<Issue, AppIssue::ReleaseFailed>) return !appLeaseListed;
                if constexpr (std::is_same_v<Issue, AppIssue::FloorSyncFailed>) return false;
                return true; // helperUnavailable, helperIncompatible
            },
            issue_->value);
        if (clears) assign(issue_, std::optional<AppIssue>{}, Field::issue);
    }

    // If the helper reports a floor of 5 and the validated settings say 10, 10 is sent. This also
    // catches up on edits made while the helper was out of reach.
    if (status.emergencyFloorPercent != validated_->emergencyFloorPercent) co_await pushEmergencyFloor();
}

// A failure is kept in issue_ and not thrown; performHelperRefresh() clears it when the lease has
// gone from the helper's list.
async::Task<> AppController::releaseLease(bool forceSleepIfLidClosed) {
    if (const auto failure = co_await lease_.release(forceSleepIfLidClosed))
        assign(issue_, std::optional(AppIssue::releaseFailed(failure->code())), Field::issue);
}

async::Task<> AppController::pushEmergencyFloor() {
    // Read once before the call. The settings may be edited while it is under way, and
    // floorPushed() must record the value that was sent.
    const std::int64_t floor = validated_->emergencyFloorPercent;
    auto outcome = co_await async::helperOutcome(gateway_->setEmergencyFloor(floor));
    if (!outcome.ok()) {
        assign(issue_, std::optional(AppIssue::floorSyncFailed(outcome.error().code())), Field::issue);
        co_return;
    }
    if (issue_ && issue_->isFloorSyncFailed()) assign(issue_, std::optional<AppIssue>{}, Field::issue);
    health_.floorPushed(floor);
}

// Uses the battery level of the latest reading; before the first one the level is passed as
// unknown.
SessionEndReason AppController::lossReason(const HelperError& error) const {
    return LeaseKeeper::endReason(error, snapshot_ ? snapshot_->batteryPercent : std::nullopt,
                                  settings_.emergencyFloorPercent);
}

// Ends a session whose lease was lost or could not be acquired. The session counts as ended before
// the notice goes out, and a second call finds none active and does nothing.
void AppController::endSession(const SessionEndReason& reason, Date date) {
    if (!isActive()) return;
    Session ended = session_;
    auto entry = ended.end(reason, date);
    assign(session_, std::move(ended), Field::session);
    if (entry) appendLog(std::move(*entry));
    assign(warnings_, {}, Field::warnings);
    notices_.ended(reason, settings_.notifyOnEnd);
    updateActivity();
}

// Also active while a lease is still held after its session has ended. It runs on each evaluation
// and not only on changes, so begin() and end() have to cope with repeated calls. The port is
// optional.
void AppController::updateActivity() {
    if (!activity_) return;
    if (isActive() || lease_.isHolding()) activity_->begin(activityReason);
    else activity_->end();
}

// Appends to a copy, because assign() notifies only when the new value differs from the field.
void AppController::appendLog(SessionLogEntry entry) {
    SessionLog updated = log_;
    updated.append(std::move(entry));
    assign(log_, std::move(updated), Field::log);
    logStore_->save(log_);
}

void AppController::clearHistory() {
    // The new empty log keeps the capacity of the old one.
    assign(log_, SessionLog(log_.capacity()), Field::log);
    logStore_->save(log_);
}

// The text handed to the helper with the lease. An automatic session names its causes, hooks
// first: with agent a at work and process b running it reads "app: auto (a hook, b)". An agent
// with two active sessions is listed twice.
std::string AppController::leaseReason() const {
    switch (session_.mode.kind()) {
    case SessionModeKind::timed:
        return "app: timer";
    case SessionModeKind::command:
        return "app: command";
    case SessionModeKind::manual:
        return "app: manual";
    case SessionModeKind::automatic:
        break;
    }
    std::string items;
    auto add = [&items](std::string_view item) {
        if (!items.empty()) items += ", ";
        items += item;
    };
    for (const auto& agent : activeAgents(clock_())) add(agent.agent + " hook");
    for (const auto& name : runningWatchedProcesses()) add(name);
    return "app: auto (" + items + ")";
}

AppStateReport AppController::stateReport(Date at) const {
    AppStateReport report;
    report.pid = processID_;
    report.updatedAt = at;
    const auto& state = session_.state;
    if (state.isHolding()) report.status = "holding";
    else if (state.isArmed()) report.status = "armed";
    else if (helperBlocksStart()) report.status = "helperMissing";
    else report.status = state.isIdle() ? "idle" : "ended";
    if (!state.isIdle()) report.mode = std::string(rawValue(session_.mode.kind()));
    // The reason is dereferenced without a test. That relies on a state which is not holding,
    // armed or idle having an end reason. With status helperMissing the reason is left out,
    // although mode is still reported after an ended session.
    if (report.status == "ended") report.endReason = std::string(state.endReason()->id());
    report.holdingSince = session_.holdingSince;
    report.remaining = remaining(at);
    report.holdingLease = lease_.isHolding();
    report.watchedProcessesRunning = runningWatchedProcesses();
    report.hookIntegratedAgents = effectiveHookAgents();
    report.agents = agentBook_.sessions();
    return report;
}

void AppController::publishState(Date now) {
    // The report is put together only if it will be written, as this runs after each evaluation
    // and stop.
    if (reports_.writes()) reports_.publish(stateReport(now), now);
}

// Takes an event in two steps: arrive() admits it at once or refuses it, and turn() hands it over
// when the operation runs, or yields nothing, in which case the operation does nothing.
async::Task<> AppController::ingest(AgentEvent event) {
    // Admitted as the event arrives, so that a refused one costs no queued operation and a flood
    // cannot pile operations up behind a slow evaluation.
    const bool knownAgent = AgentIntake::isKnownAgent(event.agent, settings_.autoModeProcesses);
    auto waiting = intake_.arrive(std::move(event), agentBook_, knownAgent, clock_());
    if (!waiting) co_return;
    auto task = serialized([this, waiting = std::move(*waiting)]() -> async::Task<> {
        if (auto turned = intake_.turn(waiting)) co_await performIngest(std::move(*turned));
    });
    co_await task;
}

// Enters the event in the agent book and evaluates right away if it changed who is working or came
// from an agent not heard before. Events of unknown agents are booked and logged too, but do not
// trigger an evaluation or count as seen.
async::Task<> AppController::performIngest(AgentEvent event) {
    const Date now = clock_();

    // Agent-supplied text is sanitized before it is stored, shown or logged.
    if (event.cwd) {
        auto folder = DisplayText::sanitized(*event.cwd);
        if (folder.empty()) event.cwd.reset();
        else event.cwd = std::move(folder);
    }

    const double staleTimeout = validated_->agentStaleTimeout;
    const auto workingBefore = ids(agentBook_.active(now, staleTimeout));
    // The event is applied to a copy. If the book refuses it, agentBook_ stays untouched, and
    // comparing the two shows whether observers need to be told.
    AgentActivityBook book = agentBook_;
    // A session whose next event is on its way keeps its place: it is about to report again.
    const auto spared = [this](const AgentActivity& session) { return intake_.hasWaitingEvents(session.id()); };
    if (!book.applyKeepingWorking(event, now, staleTimeout, spared)) {
        intake_.logFullBook(now);
        co_return;
    }
    // Remembered before the evaluation, to tell below whether this event brought the hold about.
    const bool wasHolding = session_.state.isHolding();
    if (!(book.sessions() == agentBook_.sessions())) {
        agentBook_ = std::move(book);
        notify(Field::agentBook);
    }

    const bool known = AgentIntake::isKnownAgent(event.agent, settings_.autoModeProcesses);
    bool newlySeen = false;
    if (known && hookSeenAgents_.insert(event.agent).second) {
        // A first event makes the agent part of effectiveHookAgents() and so changes the engine's
        // settings, which calls for an evaluation even if the set of working sessions is the same.
        newlySeen = true;
        notify(Field::hookSeenAgents);
    }
    const auto workingAfter = ids(agentBook_.active(now, staleTimeout));

    intake_.logEvent(event, known, now);

    // Called directly: a queued tick would wait for this very operation.
    if (known && (workingBefore != workingAfter || newlySeen)) co_await performTick();

    // The pause between notices restarts even when notifications are off.
    if (!wasHolding && session_.state.isHolding() && workingAfter.contains(event.agent + "/" + event.sessionID) &&
        agentBook_.takeHookStartNotice(now))
        notices_.startedByHook(event, settings_.notifyOnEnd);
}

void AppController::refreshIntegrations() {
    const auto installed = hooks_.refresh();
    if (!installed) return;
    // The settings' hook-integrated agents follow what is installed.
    const std::set<std::string> installedSet(installed->begin(), installed->end());
    const std::set<std::string> current(settings_.hookIntegratedAgents.begin(), settings_.hookIntegratedAgents.end());
    // Compared as sets, so a different order or a duplicate alone does not cause a save. With no
    // list from refresh() the settings stay as they are.
    if (installedSet != current) editSettings([&](Settings& settings) { settings.hookIntegratedAgents = *installed; });
}

IntegrationStatus AppController::integrationStatus(AgentIntegration agent) const { return hooks_.status(agent); }

void AppController::installHooks(AgentIntegration agent) {
    // After a failed attempt the installed hooks are not read again; uninstallHooks() follows the
    // same rule.
    if (hooks_.install(agent)) refreshIntegrations();
}

void AppController::uninstallHooks(AgentIntegration agent) {
    if (hooks_.uninstall(agent)) refreshIntegrations();
}

// Meant to be read after a start has run. The issue is checked first, because a refused start
// leaves an earlier session active, which would otherwise pass for a successful start. An idle
// state without such an issue is also reported as helperMissing.
StartOutcome AppController::startOutcome() const {
    if (issue_ && (std::holds_alternative<AppIssue::HelperUnavailable>(issue_->value) ||
                   std::holds_alternative<AppIssue::HelperIncompatible>(issue_->value)))
        return StartOutcome::helperMissing();
    if (session_.state.isActive()) return StartOutcome::started();
    if (const auto* reason = session_.state.endReason()) return StartOutcome::ended(*reason);
    return StartOutcome::helperMissing();
}

std::optional<std::int64_t> AppController::timerSelection(std::optional<std::int64_t> stored,
                                                          const std::vector<std::int64_t>& presets) const {
    return MenuPresentation::timerSelection(session_.mode, session_.startedAt, session_.state.isActive(), stored,
                                            presets);
}

// Passes the full list of sessions along with the same stale timeout that activeAgents() uses, so
// both judge by the same limit.
MenuPresentation::AutoActivity AppController::autoActivity(Date at) const {
    return MenuPresentation::autoActivity(agentBook_.sessions(), runningWatchedProcesses(), effectiveHookAgents(), at,
                                          validated_->agentStaleTimeout, 3);
}

} // namespace lumivale
