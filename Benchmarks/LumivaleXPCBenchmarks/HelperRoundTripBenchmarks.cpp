// The helper client against an in-process helper on a socket in a temporary folder: the latency of
// one status request (report the median) and the request rate on one connection when requests are
// pipelined.
#include "LumivaleXPC/HelperClient.h"
#include "LumivaleXPC/HelperProtocol.h"
#include "LumivaleXPC/HelperProtocolExport.h"
#include "LumivaleXPC/LumivaleCodeRequirement.h"
#include "Platform/CodeSigning/StaticPeerVerifier.h"
#include "Platform/CodeSigning/TrustedOwnerVerifier.h"
#include "Platform/Timers/PollEventLoop.h"
#include "Platform/XPC/XPCListener.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace lumivale {
namespace {

class AnsweringHelper final : public LumivaleHelperProtocol {
public:
    AnsweringHelper() {
        HelperStatus status;
        status.helperVersion = "1.0.0";
        status.protocolVersion = 4;
        status.sleepDisabled = true;
        status.lidClosed = false;
        status.leases = {{"app", "app: timer", Date{1767225690.5}, 4711}};
        status.lastAction = HelperStatus::LastAction{"setSleepDisabled", Date{1767225600.5}, true, "true"};
        status.emergencyFloorPercent = 8;
        statusData_ = status.encoded();
    }
    void protocolVersion(VersionReply reply) override { reply(4); }
    void acquireLease(std::string, double, std::string, SuccessReply reply) override { reply(true, std::nullopt); }
    void renewLease(std::string, double, SuccessReply reply) override { reply(true, std::nullopt); }
    void releaseLease(std::string, bool, SuccessReply reply) override { reply(true, std::nullopt); }
    void releaseLease(std::string, bool, bool, SuccessReply reply) override { reply(true, std::nullopt); }
    void status(DataReply reply) override { reply(statusData_, std::nullopt); }
    void setEmergencyFloor(std::int64_t, SuccessReply reply) override { reply(true, std::nullopt); }
    void sleepNow(SuccessReply reply) override { reply(true, std::nullopt); }

private:
    std::string statusData_;
};

// Waits for completions that arrive on the client's thread. The completing thread is done with it
// once wait() returns, so it may live on the waiting stack (a std::promise may not).
class Completions {
public:
    explicit Completions(int expected) : remaining_(expected) {}
    void complete(bool ok) {
        std::lock_guard lock(mutex_);
        if (!ok) ++failures_;
        if (--remaining_ == 0) done_.notify_all();
    }
    // The number of failed completions.
    int wait() {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [&] { return remaining_ == 0; });
        return failures_;
    }

private:
    std::mutex mutex_;
    std::condition_variable done_;
    int remaining_;
    int failures_ = 0;
};

class Bench {
public:
    Bench() {
        char pattern[] = "/tmp/lumivale-bench-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) std::abort();
        folder_ = pattern;
        listener_ = std::make_unique<xpc::XPCListener>(
            loop_, folder_ / "helper.sock",
            std::make_shared<codesign::StaticPeerVerifier>(codesign::StaticPeerVerifier::acceptingAll()));
        listener_->setDelegate([](const std::shared_ptr<xpc::XPCServerConnection>& connection) {
            connection->setCodeSigningRequirement(
                LumivaleCodeRequirement::clientRequirement(true, LumivaleCodeRequirement::teamID()));
            connection->setExportedObject(std::make_shared<HelperProtocolExport>(std::make_shared<AnsweringHelper>()));
            return true;
        });
        listener_->resume();
        thread_ = std::thread([this] { loop_.run(); });
        HelperClient::Environment environment;
        environment.socketPath = folder_ / "helper.sock";
        environment.peerVerifier = std::make_shared<codesign::TrustedOwnerVerifier>(::geteuid());
        client_ = std::make_unique<HelperClient>(5.0, false, "org.lumivale.Lumivale.helper", environment);
    }
    ~Bench() {
        client_.reset();
        loop_.stop();
        thread_.join();
        listener_.reset();
        std::filesystem::remove_all(folder_);
    }
    HelperClient& client() { return *client_; }

private:
    std::filesystem::path folder_;
    timers::PollEventLoop loop_;
    std::unique_ptr<xpc::XPCListener> listener_;
    std::thread thread_;
    std::unique_ptr<HelperClient> client_;
};

void statusRoundTrip(benchmark::State& state) {
    Bench bench;
    for (auto _ : state) {
        Completions done(1);
        bench.client().status([&](HelperResult<HelperStatus> result) { done.complete(result.ok()); });
        if (done.wait() != 0) state.SkipWithError("status failed");
    }
}
BENCHMARK(statusRoundTrip)->Repetitions(10)->ReportAggregatesOnly(true)->UseRealTime();

void pipelinedRenewals(benchmark::State& state) {
    Bench bench;
    const auto batch = static_cast<int>(state.range(0));
    for (auto _ : state) {
        Completions done(batch);
        for (int i = 0; i < batch; ++i)
            bench.client().renewLease("app", 90, [&](HelperResult<void> result) { done.complete(result.ok()); });
        if (done.wait() != 0) state.SkipWithError("a renewal failed");
    }
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(pipelinedRenewals)->Arg(1000)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
} // namespace lumivale
