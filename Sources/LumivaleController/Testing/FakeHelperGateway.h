// Test double of the helper gateway: a small helper that grants, renews and releases the "app"
// lease in `helperStatus` and answers each call with success unless told otherwise. For each
// operation, `script` holds answers used one per call (absent = success) before the `standing`
// answer; `delay` makes every call take that long in the executor's (virtual) time. `events` is
// the stream a test yields connection losses into. Every call is recorded in `calls`.
#pragma once

#include "LumivaleController/Async/Sleep.h"
#include "LumivaleController/Ports/HelperGateway.h"
#include "LumivaleCore/Version.h"
#include "LumivaleXPC/HelperError.h"
#include "LumivaleXPC/LumivaleClientID.h"

#include <algorithm>
#include <deque>
#include <map>
#include <optional>
#include <vector>

namespace lumivale::doubles {

class FakeHelperGateway final : public HelperGateway {
public:
    enum class Op { acquireLease, renewLease, releaseLease, status, setEmergencyFloor };
    struct Call {
        Op op;
        std::string reason;       // acquireLease
        bool forceSleep = false;  // releaseLease
        std::int64_t percent = 0; // setEmergencyFloor
        friend bool operator==(const Call&, const Call&) = default;
    };

    explicit FakeHelperGateway(timers::MainExecutor& main) : main_(main), eventStream(main) {
        helperStatus.helperVersion = std::string(LumivaleCore::version); // the current helper
        helperStatus.protocolVersion = 4;
        helperStatus.emergencyFloorPercent = 8;
    }

    HelperStatus helperStatus;
    std::map<Op, std::deque<std::optional<HelperErrorCode>>> script;
    std::map<Op, HelperErrorCode> standing;
    std::optional<double> delay;
    std::vector<Call> calls;

    // Queues one answer for the next call of `op`.
    void answerNext(Op op, std::optional<HelperErrorCode> failure) { script[op].push_back(failure); }
    // Every call fails with `code` from now on (connectionFailed: no helper installed).
    void failAll(HelperErrorCode code) {
        for (auto op : {Op::acquireLease, Op::renewLease, Op::releaseLease, Op::status, Op::setEmergencyFloor})
            standing[op] = code;
    }
    void succeedAll() { standing.clear(); }
    std::size_t count(Op op) const {
        return static_cast<std::size_t>(
            std::count_if(calls.begin(), calls.end(), [op](const Call& c) { return c.op == op; }));
    }
    bool holdsAppLease() const {
        return std::any_of(helperStatus.leases.begin(), helperStatus.leases.end(),
                           [](const auto& lease) { return lease.clientID == LumivaleClientID::app; });
    }

    async::Task<> acquireLease(std::string reason) override {
        calls.push_back({Op::acquireLease, reason});
        co_await answer(Op::acquireLease);
        if (!holdsAppLease())
            helperStatus.leases.push_back({std::string(LumivaleClientID::app), reason, Date{}, std::nullopt});
    }
    async::Task<> renewLease() override {
        calls.push_back({Op::renewLease});
        co_await answer(Op::renewLease);
        if (!holdsAppLease()) throw HelperError(HelperErrorCode::leaseUnknown);
    }
    async::Task<> releaseLease(bool forceSleepIfLidClosed) override {
        calls.push_back({Op::releaseLease, {}, forceSleepIfLidClosed});
        co_await answer(Op::releaseLease);
        std::erase_if(helperStatus.leases, [](const auto& lease) { return lease.clientID == LumivaleClientID::app; });
    }
    async::Task<HelperStatus> status() override {
        calls.push_back({Op::status});
        co_await answer(Op::status);
        co_return HelperStatus(helperStatus); // a copy: co_return of a member would move from it
    }
    async::Task<> setEmergencyFloor(std::int64_t percent) override {
        calls.push_back({Op::setEmergencyFloor, {}, false, percent});
        co_await answer(Op::setEmergencyFloor);
        helperStatus.emergencyFloorPercent = percent;
    }
    async::AsyncStream<HelperClientEvent> events() override { return eventStream; }

private:
    async::Task<> answer(Op op) {
        std::optional<HelperErrorCode> failure;
        if (auto& queued = script[op]; !queued.empty()) {
            failure = queued.front();
            queued.pop_front();
        } else if (auto it = standing.find(op); it != standing.end()) {
            failure = it->second;
        }
        if (delay) co_await async::sleep(main_, *delay);
        if (failure) throw HelperError(*failure);
    }

    timers::MainExecutor& main_;

public:
    async::AsyncStream<HelperClientEvent> eventStream;
};

} // namespace lumivale::doubles
