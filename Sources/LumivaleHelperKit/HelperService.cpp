/*
 * Turns lease requests and ticks into changes of the machine's power state. A typical call takes a
 * power snapshot and a clock reading, lets engine_ decide, and hands the decision to execute(),
 * which applies its actions to power_ in order and stops at the first failure. The engine holds
 * leases and policy; this class keeps the last action for status(), the pending clear retry and
 * the last stored hand-over record. Client requests throw HelperError, while start(), tick() and
 * shutdown() return it. Nothing here locks, so calls must not overlap.
 */
#include "LumivaleHelperKit/HelperService.h"

#include "LumivaleCore/HandOverRecord.h"
#include "LumivaleCore/ThermalLevel.h"
#include "LumivaleCore/Version.h"
#include "LumivaleHelperKit/HelperLog.h"
#include "LumivaleHelperKit/SystemClocks.h"
#include "LumivaleXPC/HelperProtocol.h"
#include "LumivaleXPC/LumivaleXPCConstants.h"
#include "Platform/SystemLog/PrivateValue.h"
#include "Platform/UnicodeText/UnicodeText.h"

#include <algorithm>
#include <array>

namespace lumivale {

namespace {

// One row per engine refusal. Two refusals may share a client code, as tooManyClients and
// userShareTaken do, and then differ only in their message.
struct EngineErrorMapping {
    HelperEngineError::Code from;
    HelperErrorCode code;
    std::string_view message; // empty: built at run time
};

// What each refusal of the engine tells the client.
constexpr std::array<EngineErrorMapping, 8> engineErrorMappings{{
    {HelperEngineError::unknownClient, HelperErrorCode::leaseUnknown, "No live lease for this client; acquire again"},
    {HelperEngineError::invalidTTL, HelperErrorCode::invalidArgument, "TTL must be a positive finite number"},
    {HelperEngineError::invalidClientID, HelperErrorCode::invalidArgument, "Client ID must match [A-Za-z0-9._-]{1,64}"},
    {HelperEngineError::tooManyClients, HelperErrorCode::tooManyClients, "Too many live leases"},
    {HelperEngineError::userShareTaken, HelperErrorCode::tooManyClients,
     "Too many live leases: your user holds some, and the last slots are kept for users that hold none"},
    {HelperEngineError::emergencyFloor, HelperErrorCode::emergencyFloor, "Battery at or below the emergency floor"},
    {HelperEngineError::thermalEmergency, HelperErrorCode::internalError, "Thermal state critical"},
    {HelperEngineError::invalidEmergencyFloor, HelperErrorCode::invalidArgument, ""},
}};

std::string text(bool value) { return value ? "true" : "false"; }

std::string_view lidText(const std::optional<bool>& lidClosed) {
    if (!lidClosed) return "unknown";
    return *lidClosed ? "closed" : "open";
}

std::string optionalText(const std::optional<bool>& value) { return value ? text(*value) : "absent"; }

// Counts whole characters rather than bytes, so the cut does not fall inside a multi-byte
// sequence. A text shorter than the count comes back entire.
std::string firstCharacters(std::string_view text, std::size_t count) {
    const auto characters = unicode::characters(text);
    std::string prefix;
    for (std::size_t i = 0; i < characters.size() && i < count; ++i) prefix += characters[i];
    return prefix;
}

// Owner 0 stands for a caller without a peer; status() turns it back into an absent process ID.
std::int32_t ownerOf(const HelperPeer* peer) { return peer ? peer->pid : 0; }
// A caller without a peer is the helper's own process.
std::uint32_t userOf(const HelperPeer* peer) { return peer ? peer->uid : 0; }

} // namespace

// Empty functions and an empty subsystem in the configuration fall back to the real clock, pause
// and label, so a caller sets only what it wants to replace. log_ is built from logSubsystem_,
// which must therefore be declared before it in the class.
HelperService::HelperService(PowerControl& power, Configuration configuration)
    : engine_(configuration.policy, LeaseBook(configuration.leaseLimits)), power_(power),
      clock_(configuration.clock ? std::move(configuration.clock) : Clock(bootTimeNow)),
      wallClock_(configuration.wallClock ? std::move(configuration.wallClock) : WallClock(currentDate)),
      verifyAttempts_(configuration.verifyAttempts), verifyDelay_(configuration.verifyDelay),
      logSubsystem_(configuration.logSubsystem.empty() ? HelperLog::subsystem()
                                                       : std::move(configuration.logSubsystem)),
      pause_(configuration.pause ? std::move(configuration.pause) : Pause(pauseFor)),
      log_(logSubsystem_, std::string(HelperLog::serviceCategory), std::move(configuration.logSink)) {}

// Only a missing privilege gets a code of its own; the other kinds reach the client as
// internalError with the error's message.
HelperError HelperService::map(const PowerControlError& error) {
    switch (error.kind()) {
    case PowerControlError::Kind::notPrivileged:
        return HelperError(HelperErrorCode::notPrivileged, "Helper is not running as root");
    case PowerControlError::Kind::unavailable:
    case PowerControlError::Kind::failed:
        return HelperError(HelperErrorCode::internalError, error.message());
    }
    // Reached only by a kind outside the cases above; it also gives the function a result on every
    // path.
    return HelperError(HelperErrorCode::internalError, error.text());
}

HelperError HelperService::map(const HelperEngineError& error) {
    for (const auto& mapping : engineErrorMappings)
        if (mapping.from == error.code()) {
            // An empty message marks the one row whose text depends on the permitted range, which
            // is put together below.
            if (!mapping.message.empty()) return HelperError(mapping.code, std::string(mapping.message));
            return HelperError(mapping.code,
                               "Emergency floor outside " + LumivaleXPCConstants::emergencyFloorRange.description());
        }
    // A refusal without a row in the table still gives the client an error, carrying the engine's
    // name for it.
    return HelperError(HelperErrorCode::internalError, std::string(error.name()));
}

// An ID that fails validation is client-chosen text, so only its size reaches the log: an empty ID
// gives "<invalid 0 bytes>". The default length limit applies here, whatever limits the lease book
// was configured with.
std::string HelperService::logID(std::string_view clientID) {
    if (LeaseBook::isValidClientID(clientID, LeaseBook::Limits::defaults().maxClientIDLength))
        return std::string(clientID);
    return "<invalid " + std::to_string(clientID.size()) + " bytes>";
}

// Keeps one action only, so a later step of the same operation replaces an earlier one: after a
// successful clear and verification, status() shows the verification.
void HelperService::record(std::string_view kind, bool succeeded, std::optional<std::string> detail) {
    lastAction_ = HelperStatus::LastAction{std::string(kind), wallClock_(), succeeded, std::move(detail)};
}

// Tells the owner to ask nextDeadline() again, since the time of the next tick may have moved. No
// callback need be set.
void HelperService::scheduleChanged() const {
    if (onScheduleChange_) onScheduleChange_();
}

// Takes over a setting left by the previous process, then lets the engine decide from the first
// reading. A failed action is returned, not thrown.
std::optional<HelperError> HelperService::start() {
    const MonotonicInstant now = clock_();
    // Before the reading, so that the reading sees the carried setting as this process's own.
    const auto carried = power_.takeOverSleepDisabled(now + engine_.leases().limits().maxTTL);
    const PowerSnapshot power = power_.snapshot();
    log_.notice("Helper starting (SleepDisabled={}, lid={})", power.sleepDisabled, lidText(power.lidClosed));
    // The engine gets the same instant that bounded the takeover, so the carried leases and their
    // limit are measured from one point.
    const HelperDecision decision = engine_.start(power, now, carried);
    record("start", true);
    // Carried leases and a stray setting are reported as alternatives. The first branch reads
    // holdsUntil() without a check, so it relies on the engine holding whenever it has carried
    // leases.
    if (const auto& leases = engine_.carriedLeases(); !leases.empty())
        log_.notice("SleepDisabled carried over from the previous helper for {} lease(s); kept for at most {:f} s for "
                    "their clients to come back",
                    leases.size(), *engine_.holdsUntil(now) - now);
    else if (const auto deadline = engine_.nextDeadline())
        log_.notice("Lid closed with a stray SleepDisabled; forced sleep in {:f} s unless a client re-acquires",
                    *deadline - now);
    return execute(decision, "start", true);
}

// Runs the time-driven work: expiry, emergencies and a due clear retry, all carried out through a
// single execute() call.
std::optional<HelperError> HelperService::tick() {
    // On the tick, not on requests: a request must not cost a call to logind, nor a line, of its own.
    power_.adoptCarriedSleepDisabled();
    const PowerSnapshot power = power_.snapshot();
    // Read after the snapshot, so the time a slow reading takes already counts towards expiry.
    const MonotonicInstant now = clock_();
    HelperDecision decision = engine_.tick(power, now);
    for (const auto& lease : decision.expired) log_.notice("Lease of {}@{} expired", lease.clientID, lease.owner);
    if (decision.carriedHoldEnded) log_.notice("Hold carried over from the previous helper ended");

    // Written before the actions run, so the cause is in the log even if clearing the setting then
    // fails.
    if (decision.emergencyCause) {
        const auto dropped = decision.emergencyReleased.size();
        std::string detail;
        if (*decision.emergencyCause == EmergencyCause::thermal) {
            log_.notice("Thermal state {}; dropped {} lease(s)", rawValue(power.thermal), dropped);
            detail = "thermal " + std::string(rawValue(power.thermal));
        } else {
            // An unknown battery level is logged as -1 and recorded as "?", so neither can be
            // taken for a real percentage.
            log_.notice("Emergency floor reached (battery {} %, AC {}); dropped {} lease(s)",
                        power.batteryPercent.value_or(-1), power.isOnAC, dropped);
            detail = "battery " + (power.batteryPercent ? std::to_string(*power.batteryPercent) : "?") + " %";
        }
        record("emergency", true, detail);
    }
    // Must come before execute(), which carries out any clear added to the decision here.
    retryClear(decision, now);
    return execute(decision, "tick", true);
}

// Adds a clear to this tick's decision when an earlier one failed and its pause is over.
// clearRetry_ stays set here, because setSleepDisabled() needs its pause to work out the next one
// if this attempt fails too.
void HelperService::retryClear(HelperDecision& decision, MonotonicInstant now) {
    if (!clearRetry_ || now < clearRetry_->at) return;
    // Under a lease again, the clear that ends it removes the lock by name once more.
    if (engine_.isHolding(now)) {
        // Clearing now would end a hold that a client relies on, so the retry is dropped instead
        // of postponed.
        clearRetry_.reset();
        return;
    }
    // Made again whatever the reading: a copy of a carried lock that the store still holds is
    // listed under the previous process, so it does not read as this process's setting.
    const bool clears = std::any_of(decision.actions.begin(), decision.actions.end(), [](HelperAction action) {
        // A change to either value counts, because setSleepDisabled() settles the retry itself:
        // success drops it, and a failed clear schedules the next.
        return action.kind() == HelperAction::Kind::setSleepDisabled;
    });
    if (clears) return;
    const auto clear = HelperAction::clearSequence();
    // Placed in front, so that a forced sleep already in the decision comes after the clear and is
    // skipped if the clear fails.
    decision.actions.insert(decision.actions.begin(), clear.begin(), clear.end());
}

// The earlier of the engine's deadline and the clear retry: with the engine due at 120 s and a
// retry at 95 s, the result is 95 s. Empty when neither is pending.
std::optional<MonotonicInstant> HelperService::nextDeadline() const {
    auto deadline = engine_.nextDeadline();
    if (clearRetry_ && (!deadline || clearRetry_->at < *deadline)) deadline = clearRetry_->at;
    return deadline;
}

// Decides whether a line caused by a peer may be written, charging it to that user's budget. Call
// it only when the line is ready to be written, since asking already uses the budget. Calls
// without a peer are not limited.
bool HelperService::peerLinePasses(PeerLineBudget& budget, const HelperPeer* peer) {
    if (!peer) return true;
    const double now = clock_().seconds;
    // The summaries of both budgets come with the next line of any peer.
    for (PeerLineBudget* each : {&requestLines_, &refusalLines_})
        for (const auto& summary : each->runOut(now)) log_.notice("{}", summary);
    return budget.admit(peer->uid, now).write;
}

// Takes one token from the peer's bucket or throws. It runs before the power reading, so a refused
// request does not cost one. With a full bucket of 20, the 21st request at the same instant is
// refused; at 2 tokens a second, one more is accepted half a second later.
void HelperService::admit(HelperPeer* peer) {
    if (!peer) return;
    const MonotonicInstant now = clock_();
    if (peer->bucket.take(now)) return;
    // One line per window: a flood must not crowd the helper's important lines out of the journal.
    if (const auto passed = peer->refusals.pass(now.seconds); passed && peerLinePasses(refusalLines_, peer)) {
        if (passed->leftOut == 0) log_.error("Rate limit exceeded by pid {} (uid {})", peer->pid, peer->uid);
        else
            log_.error("Rate limit exceeded by pid {} (uid {}); {} more refusal(s) since the last report", peer->pid,
                       peer->uid, passed->leftOut);
    }
    throw HelperError(HelperErrorCode::tooManyClients, "Rate limited");
}

// Checks the rate, lets the engine grant or refuse the lease, then carries out what the grant
// requires. The client gets an exception if any of the three fails.
void HelperService::acquire(std::string_view clientID, double ttl, std::string_view reason, HelperPeer* peer) {
    admit(peer);
    const PowerSnapshot power = power_.snapshot();
    const std::int32_t owner = ownerOf(peer);
    const MonotonicInstant now = clock_();
    // Must be read before the engine call, which makes the lease live; afterwards a new lease
    // could not be told from a renewed one.
    const bool isNew = !engine_.leases().isLive(clientID, owner, now);

    HelperDecision decision;
    try {
        decision = engine_.acquire(clientID, owner, ttl, reason, power, now, userOf(peer));
    } catch (const HelperEngineError& error) {
        // The refused ID may be malformed, so it goes through logID(); the line for a granted
        // lease below can print the ID as it is.
        if (peerLinePasses(requestLines_, peer))
            log_.notice("Lease refused for {}@{}: {}", logID(clientID), owner, error.name());
        throw map(error);
    }
    if (peerLinePasses(requestLines_, peer))
        log_.notice("Lease acquired by {}@{} (ttl {:f} s, reason {})", clientID, owner, ttl,
                    privateValue(LeaseBook::sanitizeReason(reason, 200)));

    // The lease is already in the engine at this point, so a failure here means it was granted but
    // the machine was not brought into the matching state.
    if (auto error = execute(decision, "acquire", true)) {
        // A lease that this request created must not outlive the failure; one the client already
        // held stays as it was.
        if (isNew) rollBackAcquire(clientID, owner);
        // Thrown after the rollback, so the client learns the original failure and not one from
        // the cleanup.
        throw std::move(*error);
    }
}

// Undoes a grant through the engine's ordinary release, so leases of other clients still count
// when it decides what to clear. Its own failure is only logged, because the caller is about to
// throw the first one.
void HelperService::rollBackAcquire(std::string_view clientID, std::int32_t owner) {
    const PowerSnapshot power = power_.snapshot();
    const HelperDecision decision = engine_.release(clientID, owner, true, false, power, clock_());
    log_.notice("Lease of {}@{} rolled back after a failed acquire", clientID, owner);
    if (const auto error = execute(decision, "acquireRollback", true))
        log_.error("Rollback reconcile failed: {}", error->description());
}

// Extends a lease that the engine still knows. Nothing is rolled back on failure, since the lease
// existed before this request.
void HelperService::renew(std::string_view clientID, double ttl, HelperPeer* peer) {
    admit(peer);
    const PowerSnapshot power = power_.snapshot();
    const std::int32_t owner = ownerOf(peer);
    HelperDecision decision;
    try {
        decision = engine_.renew(clientID, owner, ttl, power, clock_());
    } catch (const HelperEngineError& error) {
        if (peerLinePasses(requestLines_, peer))
            log_.info("Renew refused for {}@{}: {}", logID(clientID), owner, error.name());
        throw map(error);
    }
    // A renewal can bring actions of its own, so its decision is carried out like any other.
    if (auto error = execute(decision, "renew", true)) throw std::move(*error);
}

// Ends the client's lease and passes its wishes about the lid and display to the engine, which
// decides whether a sleep follows. The owner is part of the key, so the same client ID used by
// another process names a different lease.
void HelperService::release(std::string_view clientID, bool forceSleepIfLidClosed, bool externalDisplayConnected,
                            HelperPeer* peer) {
    admit(peer);
    const PowerSnapshot power = power_.snapshot();
    const std::int32_t owner = ownerOf(peer);
    const HelperDecision decision =
        engine_.release(clientID, owner, forceSleepIfLidClosed, externalDisplayConnected, power, clock_());
    if (peerLinePasses(requestLines_, peer))
        log_.notice("Lease released by {}@{} (forceSleepIfLidClosed={}, externalDisplay={})", logID(clientID), owner,
                    forceSleepIfLidClosed, externalDisplayConnected);
    if (decision.carriedHoldEnded) log_.notice("Hold carried over from the previous helper ended");
    if (auto error = execute(decision, "release", true)) throw std::move(*error);
}

// Changes the policy only. No action is carried out here; the new floor is applied when a later
// tick or request consults the engine.
void HelperService::setEmergencyFloor(std::int64_t percent, HelperPeer* peer) {
    admit(peer);
    try {
        engine_.setEmergencyFloor(percent);
    } catch (const HelperEngineError& error) {
        throw map(error);
    }
    if (peerLinePasses(requestLines_, peer)) log_.notice("Emergency floor set to {} %", percent);
    // The owner is told at once, so that its next tick can be planned under the new floor.
    scheduleChanged();
}

// Puts the machine to sleep on direct request. It takes no token from the bucket, but refusals
// share the peer's window with the rate-limit lines.
void HelperService::sleepNow(HelperPeer* peer) {
    // It suspends the machine and drops every client's leases, and the application never asks for
    // it: only root may.
    if (peer && peer->uid != 0) {
        // The peer's own window is asked first, so a line it withholds is not charged to the
        // user's budget.
        if (const auto passed = peer->refusals.pass(clock_().seconds); passed && peerLinePasses(refusalLines_, peer))
            log_.error("Sleep now refused for pid {} (uid {}): only root may ask{}", peer->pid, peer->uid,
                       passed->leftOut == 0
                           ? std::string()
                           : "; " + std::to_string(passed->leftOut) + " more refusal(s) since the last report");
        throw HelperError(HelperErrorCode::notPrivileged, "Only root may put the machine to sleep");
    }
    const PowerSnapshot power = power_.snapshot();
    log_.notice("Sleep now requested");
    const HelperDecision decision = engine_.sleepNow(power, clock_());
    // The re-check is left out because the sleep was asked for outright and does not depend on the
    // lid or the battery.
    if (auto error = execute(decision, "sleepNow", false)) throw std::move(*error);
}

// Builds a report from a fresh reading and the engine's state, without changing either or carrying
// out any action.
HelperStatus HelperService::status() {
    const PowerSnapshot power = power_.snapshot();
    const MonotonicInstant now = clock_();
    // Paired with the monotonic reading to turn expiry instants into dates: a lease expiring at
    // 160 s, read at 100 s when the wall clock shows 12:00:00, is reported as 12:01:00.
    const Date wallNow = wallClock_();

    HelperStatus status;
    status.helperVersion = std::string(LumivaleCore::version);
    status.protocolVersion = lumivaleHelperProtocolVersion;
    status.sleepDisabled = power.sleepDisabled;
    status.lidClosed = power.lidClosed;
    status.clamshellCausesSleep = power.clamshellCausesSleep;
    for (const Lease& lease : engine_.leases().leases()) {
        // The book can still contain leases that ran out since the last tick; they are left out of
        // the report.
        if (!lease.isLive(now)) continue;
        status.leases.push_back(
            HelperStatus::LeaseInfo{lease.clientID, firstCharacters(lease.reason, HelperStatus::maxReasonLength),
                                    lease.expiresAt.date(now, wallNow),
                                    lease.owner == 0 ? std::nullopt : std::optional<std::int32_t>(lease.owner)});
    }
    status.lastAction = lastAction_;
    status.emergencyFloorPercent = engine_.policy().emergencyFloorPercent();
    // Judged from this reading, so it can be true before a tick has acted on the emergency.
    status.emergencyActive = engine_.policy().emergencyCause(power).has_value();
    return status;
}

// Covers the reading as well as the encoding: a standard exception from either reaches the client
// as the same internalError.
std::string HelperService::statusData() {
    try {
        return status().encoded();
    } catch (const std::exception&) {
        throw HelperError(HelperErrorCode::internalError, "Status encoding failed");
    }
}

// Changes only engine state. The owner is told because a dropped sleep also removes its deadline.
void HelperService::systemDidWake() {
    engine_.systemDidWake(clock_());
    log_.info("System woke; pending forced sleep dropped");
    scheduleChanged();
}

// Stops the engine from forcing a sleep during a logout or shutdown, until
// systemGoingDownCancelled() lifts this again. Leases are not released here.
void HelperService::systemWillGoDown(std::string_view name) {
    engine_.systemWillGoDown(clock_());
    log_.notice("System going down ({}); forced sleep suppressed", name);
    record("goingDown", true, std::string(name));
    scheduleChanged();
}

void HelperService::systemGoingDownCancelled() {
    engine_.systemGoingDownCancelled();
    log_.notice("Logout/shutdown cancelled; forced sleep allowed again");
    scheduleChanged();
}

// Either hands the setting to the next process or clears it. The lease count, the hold and the
// hand-over list are read first, because the engine is then replaced by an empty one.
std::optional<HelperError> HelperService::shutdown() {
    const MonotonicInstant now = clock_();
    const auto dropped = engine_.leases().leases().size();
    const auto holdsUntil = engine_.holdsUntil(now);
    const auto handOver = engine_.handOver(now);
    // Policy and limits are kept, including a floor that a client has set; only the leases and the
    // engine's pending state go.
    engine_ = HelperEngine(engine_.policy(), LeaseBook(engine_.leases().limits()));
    recorded_.reset();
    record("shutdown", true);
    // A restart must not open a moment in which anyone can put the machine to sleep past the
    // clients' holds: the setting stays on for the next process until their leases run out. A stop
    // of the service ends it all the same.
    if (holdsUntil && power_.handOverSleepDisabled(handOver)) {
        log_.notice(
            "Helper shutting down with {} lease(s); SleepDisabled is handed over to the next helper for at most "
            "{:f} s and ends with the service",
            dropped, *holdsUntil - now);
        scheduleChanged();
        // Returns without a clear, which would end the very hold just handed over.
        return std::nullopt;
    }
    // Reached when nothing is held or when the hand-over did not succeed; in both cases the
    // setting must be cleared.
    log_.notice("Helper shutting down; dropped {} lease(s)", dropped);
    HelperDecision decision;
    decision.actions = HelperAction::clearSequence();
    return execute(decision, "shutdown", true);
}

// Applies the actions in the engine's order. recheckForceSleep asks for a fresh reading before a
// forced sleep, as the snapshot behind the decision may be out of date by then.
std::optional<HelperError> HelperService::execute(const HelperDecision& decision, std::string_view context,
                                                  bool recheckForceSleep) {
    std::optional<HelperError> failure;
    for (const HelperAction& action : decision.actions) {
        switch (action.kind()) {
        case HelperAction::Kind::setSleepDisabled:
            failure = setSleepDisabled(action.value(), context);
            break;
        case HelperAction::Kind::verifySleepDisabled:
            failure = verifySleepDisabled(action.value(), context);
            break;
        case HelperAction::Kind::forceSleep:
            failure = forceSleep(decision, context, recheckForceSleep);
            break;
        }
        // Later actions build on earlier ones: a sleep must not be forced when the clear or its
        // verification has failed.
        if (failure) break;
    }
    // Done after a failure too, because the engine's leases may have changed even though the
    // actions did not all succeed.
    keepHandOverRecord();
    scheduleChanged();
    return failure;
}

void HelperService::keepHandOverRecord() {
    // Written again only where it would otherwise lie (its clients changed, or a lease now holds
    // past its recorded instant), so that a process that dies without a word leaves its successor
    // a true record while a renewal seldom costs a round trip to the store. With nothing held the
    // clear took it out.
    const MonotonicInstant now = clock_();
    // Asks what a successor would have to honour if this process ended now.
    const auto leases = engine_.handOver(now);
    if (leases.empty()) {
        // Forgets the stored copy, so the next lease is recorded afresh and not compared with a
        // record that is gone.
        recorded_.reset();
        return;
    }
    if (recorded_ && HandOverRecord::staysTrue(*recorded_, leases)) return;
    auto record = engine_.handOverRecord(now);
    if (power_.recordHandOver(record)) recorded_ = std::move(record);
    else recorded_.reset(); // made again at the next operation
}

// Writes the setting and keeps the retry state in step with the outcome. Only a failed clear is
// retried; a failed switch-on is left to the caller, and acquire() then withdraws a new lease.
std::optional<HelperError> HelperService::setSleepDisabled(bool value, std::string_view context) {
    try {
        power_.setSleepDisabled(value);
    } catch (const PowerControlError& error) {
        record("setSleepDisabled", false, text(value) + ": " + error.text());
        if (value) {
            log_.error("[{}] set SleepDisabled=true failed: {}", context, error.text());
            return map(error);
        }
        // The store may still hold the lock: the clear is made again on a tick of its own.
        const double pause = clearRetry_ ? clearRetry_->nextPause : firstClearRetryPause;
        clearRetry_ = ClearRetry{clock_() + pause, std::min(2 * pause, longestClearRetryPause)};
        log_.error("[{}] set SleepDisabled=false failed: {}; trying again in {:g} s", context, error.text(), pause);
        return map(error);
    }
    // Success with either value ends the retry: a clear has done its work, and a switch-on means
    // the setting is wanted again.
    clearRetry_.reset();
    record("setSleepDisabled", true, text(value));
    log_.notice("[{}] SleepDisabled set to {}", context, value);
    return std::nullopt;
}

// Reads the setting back until it matches, since a write may take a moment to show. The pauses run
// on the calling thread, so attempts and delay bound how long other work waits.
std::optional<HelperError> HelperService::verifySleepDisabled(bool expected, std::string_view context) {
    std::optional<bool> reading;
    // At least one reading is made, even if the configuration asks for zero or fewer.
    const int attempts = std::max(verifyAttempts_, 1);
    for (int attempt = 0; attempt < attempts; ++attempt) {
        // Pauses fall only between readings, so three attempts wait at most twice.
        if (attempt > 0) pause_(verifyDelay_);
        reading = power_.readSleepDisabled();
        // An unreadable setting is an empty optional, which equals neither true nor false and so
        // uses up an attempt.
        if (reading == expected) {
            record("verifySleepDisabled", true, text(expected));
            return std::nullopt;
        }
    }
    const std::string got = reading ? text(*reading) : "unreadable";
    record("verifySleepDisabled", false, "expected " + text(expected) + ", got " + got);
    log_.error("[{}] verify SleepDisabled failed: expected {}, got {}; remaining actions skipped", context, expected,
               got);
    return HelperError(HelperErrorCode::verifyFailed, "SleepDisabled is " + got + ", expected " + text(expected));
}

// Suspends the machine, after asking the engine again if the caller wants a re-check. The decision
// supplies the emergency flag and display state it was made with, while lid, battery and power
// source are read anew.
std::optional<HelperError> HelperService::forceSleep(const HelperDecision& decision, std::string_view context,
                                                     bool recheckForceSleep) {
    if (recheckForceSleep) {
        const PowerSnapshot power = power_.snapshot();
        if (!engine_.confirmsForceSleep(power, decision.sleepIsEmergency, decision.sleepExternalDisplay, clock_())) {
            // A skip counts as success: conditions changed, for instance because the lid was
            // opened, and the caller must not see an error.
            record("forceSleep", true, "skipped after re-check");
            log_.notice("[{}] forced sleep skipped after re-check (lid {}, clamshellCausesSleep {}, AC {})", context,
                        lidText(power.lidClosed), optionalText(power.clamshellCausesSleep), power.isOnAC);
            return std::nullopt;
        }
    }
    try {
        power_.sleepSystem();
    } catch (const PowerControlError& error) {
        record("forceSleep", false, error.text());
        log_.error("[{}] forced sleep failed: {}", context, error.text());
        return map(error);
    }
    record("forceSleep", true);
    log_.notice("[{}] forced system sleep", context);
    return std::nullopt;
}

} // namespace lumivale
