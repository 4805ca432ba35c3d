// The one object of the helper daemon that owns the decision engine and carries out its decisions.
// Every request, tick and system event is one synchronous call on the main thread: take a fresh
// power reading and the time, ask the engine, log, execute the actions against the power control
// in order, record the last action for the status, and tell the daemon shell that the engine's next
// deadline may have moved.
//
// Beyond the engine, the service rate-limits each connection (acquire, renew, release and the
// emergency floor), accepts sleep-now only from root, takes a new lease back when its actions
// failed, verifies the sleep setting by reading it back, makes a clear that failed again within
// seconds, and checks once more on a fresh reading right before a forced sleep. Where the setting
// is still on through the previous process's lock, each tick tries to make it this process's own.
//
// Any local user may send requests at will, from as many connections as they like, so the lines
// that requests cause are bounded per peer uid (PeerLineBudget): one budget for what was asked
// (leases acquired, released and refused, the emergency floor set), another for refusals (rate
// limits, sleep-now), so that a flood of requests cannot hide the refusals that tell of it. What
// the service records of its own accord (the sleep setting, forced sleeps, emergencies, thermal
// stops, leases that expire, the system going down) is never held back.
//
// Requests throw HelperError by value; start(), tick() and shutdown() return it instead, because
// their callers only drop it (the service has logged it).
#pragma once

#include "LumivaleCore/Date.h"
#include "LumivaleCore/HelperEngine.h"
#include "LumivaleCore/HelperEngineError.h"
#include "LumivaleCore/MonotonicInstant.h"
#include "LumivaleCore/PeerLineBudget.h"
#include "LumivaleHelperKit/HelperPeer.h"
#include "LumivaleHelperKit/PowerControl.h"
#include "LumivaleHelperKit/PowerControlError.h"
#include "LumivaleXPC/HelperError.h"
#include "LumivaleXPC/HelperStatus.h"
#include "Platform/SystemLog/LogSink.h"
#include "Platform/SystemLog/Logger.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumivale {

class HelperService {
public:
    using Clock = std::function<MonotonicInstant()>;
    using WallClock = std::function<Date()>;
    using Pause = std::function<void(double seconds)>;

    // The daemon's values.
    static constexpr int defaultVerifyAttempts = 10;
    static constexpr double defaultVerifyDelay = 0.05; // seconds
    // A clear that failed (the store may still hold the lock) is made again on a tick of its own:
    // a second later, then after pauses that double up to the idle tick's.
    static constexpr double firstClearRetryPause = 1;    // seconds
    static constexpr double longestClearRetryPause = 30; // seconds

    // Everything but the power control, named where it is given; the defaults are the daemon's.
    struct Configuration {
        HelperPolicy policy = HelperPolicy(HelperPolicy::daemonSettings);
        LeaseBook::Limits leaseLimits = LeaseBook::Limits::defaults();
        Clock clock = nullptr;         // null: CLOCK_BOOTTIME
        WallClock wallClock = nullptr; // null: the current date
        int verifyAttempts = defaultVerifyAttempts;
        double verifyDelay = defaultVerifyDelay;
        std::string logSubsystem = {};              // empty: HelperLog::subsystem()
        Pause pause = nullptr;                      // null: blocking the thread
        std::shared_ptr<LogSink> logSink = nullptr; // null: the system log
    };

    // `power` must outlive the service.
    HelperService(PowerControl& power, Configuration configuration);

    // Once, before the listener starts: drops every lease and clears the setting, unless the
    // previous helper process carried it over still on; then it stays on until that process's
    // leases would have run out, for their clients to acquire again here.
    std::optional<HelperError> start();
    std::optional<HelperError> tick();

    // `peer` is null for a caller without a connection (owner 0, never rate-limited).
    void acquire(std::string_view clientID, double ttl, std::string_view reason, HelperPeer* peer);
    void renew(std::string_view clientID, double ttl, HelperPeer* peer);
    void release(std::string_view clientID, bool forceSleepIfLidClosed, bool externalDisplayConnected,
                 HelperPeer* peer);
    // Rate-limited like the lease requests.
    void setEmergencyFloor(std::int64_t percent, HelperPeer* peer);
    // Refused with notPrivileged unless the peer is root (or there is no peer).
    void sleepNow(HelperPeer* peer);

    // Never fails and changes nothing.
    HelperStatus status();
    // The status as its JSON bytes; throws internalError "Status encoding failed".
    std::string statusData();

    void systemDidWake();
    void systemWillGoDown(std::string_view name);
    void systemGoingDownCancelled();

    // Once, right before the process exits: forgets every lease, a pending forced sleep and a
    // going-down suppression. While leases hold, the setting is handed over to the next process
    // where something can carry it (it then ends with the service unless the service restarts);
    // otherwise it is cleared.
    std::optional<HelperError> shutdown();

    // Called at the end of every operation that can move the engine's next deadline.
    void setOnScheduleChange(std::function<void()> callback) { onScheduleChange_ = std::move(callback); }

    const HelperEngine& engine() const { return engine_; }
    // When the next tick is due: the engine's next deadline, or sooner a clear to make again.
    std::optional<MonotonicInstant> nextDeadline() const;
    const std::optional<HelperStatus::LastAction>& lastAction() const { return lastAction_; }
    // A reading of the service clock.
    MonotonicInstant now() const { return clock_(); }

    static HelperError map(const PowerControlError& error);
    static HelperError map(const HelperEngineError& error);
    // The client ID when it is well-formed, else "<invalid N bytes>", so a malformed ID never
    // reaches the log.
    static std::string logID(std::string_view clientID);

private:
    void admit(HelperPeer* peer);
    // Whether a line that `peer`'s request causes is written: within its uid's share of `budget`,
    // after the summaries of the windows (of either budget) that have run out. Always for a
    // request without a peer.
    bool peerLinePasses(PeerLineBudget& budget, const HelperPeer* peer);
    void rollBackAcquire(std::string_view clientID, std::int32_t owner);
    std::optional<HelperError> execute(const HelperDecision& decision, std::string_view context,
                                       bool recheckForceSleep);
    std::optional<HelperError> setSleepDisabled(bool value, std::string_view context);
    std::optional<HelperError> verifySleepDisabled(bool expected, std::string_view context);
    std::optional<HelperError> forceSleep(const HelperDecision& decision, std::string_view context,
                                          bool recheckForceSleep);
    void record(std::string_view kind, bool succeeded, std::optional<std::string> detail = std::nullopt);
    // Records what the sleep setting stands for where the last record would otherwise lie.
    void keepHandOverRecord();
    void scheduleChanged() const;
    // Puts a due retry of a failed clear before the tick's own actions.
    void retryClear(HelperDecision& decision, MonotonicInstant now);

    HelperEngine engine_;
    std::optional<HelperStatus::LastAction> lastAction_;
    // What the last record that was kept says; absent when none is (nothing held, or it failed).
    std::optional<std::vector<CarriedLease>> recorded_;
    // A clear that failed, until one succeeds or a hold makes it moot.
    struct ClearRetry {
        MonotonicInstant at;
        double nextPause; // seconds, should this one fail too
    };
    std::optional<ClearRetry> clearRetry_;
    PowerControl& power_;
    Clock clock_;
    WallClock wallClock_;
    int verifyAttempts_;
    double verifyDelay_;
    std::string logSubsystem_;
    Pause pause_;
    Logger log_;
    PeerLineBudget requestLines_{"request"};
    PeerLineBudget refusalLines_{"refusal"};
    std::function<void()> onScheduleChange_;
};

} // namespace lumivale
