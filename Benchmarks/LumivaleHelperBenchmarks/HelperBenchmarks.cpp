// End-to-end figures of the helper daemon on a simulated machine: the round trip of an acquire,
// requests per second on one and on eight connections, the battery emergency stop idle and under
// a flood of slow readers with the memory it leaves behind, the idle daemon's wake-ups over a
// minute and its resident memory.
#include "LumivaleXPC/HelperClient.h"
#include "LumivaleXPC/HelperWire.h"
#include "LumivaleXPC/LumivaleXPCConstants.h"
#include "Platform/CodeSigning/TrustedOwnerVerifier.h"
#include "Platform/PowerManagement/SimulatedMachine.h"
#include "Platform/Timers/PollEventLoop.h"
#include "Platform/XPC/SeqPacketSocket.h"
#include "Platform/XPC/XPCMessage.h"
#include "Support/HelperProcess.h"
#include "Support/TemporaryFolder.h"

#include <benchmark/benchmark.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <thread>

namespace lumivale {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A helper on its own simulated machine, for the life of one benchmark.
struct RunningHelper {
    testing::TemporaryFolder folder;
    SimulatedMachine machine = SimulatedMachine::create(folder.path() / "machine");
    std::unique_ptr<testing::HelperProcess> process;

    RunningHelper() {
        process = std::make_unique<testing::HelperProcess>(
            folder.path(),
            std::vector<std::string>{"--simulated-machine", machine.folder().string(), "--client-executable",
                                     LumivaleXPCConstants::cliIdentifier() + "=" + testing::thisExecutable().string()});
        if (!process->waitUntilReady()) throw std::runtime_error("the helper did not start: " + process->log());
    }

    std::unique_ptr<HelperClient> client() const {
        HelperClient::Environment environment;
        environment.socketPath = machine.folder() / "helper.sock";
        environment.peerVerifier = std::make_shared<codesign::TrustedOwnerVerifier>(::geteuid());
        return std::make_unique<HelperClient>(5.0, false, LumivaleXPCConstants::machServiceName(), environment);
    }

    // A number from /proc/<pid>/status ("VmRSS", "voluntary_ctxt_switches") of every thread summed
    // for the switch counters, or of the process for memory.
    long long procStatus(const std::string& key, bool everyThread = false) const {
        long long total = 0;
        const std::filesystem::path procFolder = "/proc/" + std::to_string(process->pid());
        std::vector<std::filesystem::path> files{procFolder / "status"};
        if (everyThread) {
            files.clear();
            for (const auto& task : std::filesystem::directory_iterator(procFolder / "task"))
                files.push_back(task.path() / "status");
        }
        for (const auto& file : files) {
            std::ifstream in(file);
            std::string line;
            while (std::getline(in, line))
                if (line.starts_with(key + ":")) total += std::atoll(line.c_str() + key.size() + 1);
        }
        return total;
    }
};

template <class T> HelperResult<T> await(const std::function<void(HelperClient::Completion<T>)>& start) {
    auto promise = std::make_shared<std::promise<HelperResult<T>>>();
    auto future = promise->get_future();
    start([promise](HelperResult<T> result) { promise->set_value(std::move(result)); });
    return future.get();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0
                          : values[std::min(values.size() - 1,
                                            static_cast<std::size_t>(fraction * static_cast<double>(values.size())))];
}

// Acquire round trips as the application sees them. Each connection may send 20 acquires in a
// burst, so every 20 requests go over a fresh connection, made and version-checked off the clock.
void AcquireRoundTrip(benchmark::State& state) {
    const bool newLease = state.range(0) != 0; // 1: the setting goes on (and off again, untimed)
    RunningHelper helper;
    std::vector<double> microseconds;
    std::unique_ptr<HelperClient> client;
    int sent = 20;
    for (auto _ : state) {
        state.PauseTiming();
        if (sent + (newLease ? 2 : 1) > 20) {
            client = helper.client();
            await<HelperStatus>([&](auto done) { client->status(done); }).value();
            sent = 0;
        }
        state.ResumeTiming();
        const auto start = Clock::now();
        await<void>([&](auto done) { client->acquireLease("cli.1", 90, "benchmark", done); }).value();
        microseconds.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        ++sent;
        if (newLease) {
            state.PauseTiming();
            await<void>([&](auto done) { client->releaseLease("cli.1", false, false, done); }).value();
            ++sent;
            state.ResumeTiming();
        }
    }
    state.counters["median_us"] = median(microseconds);
    state.counters["p99_us"] = percentile(microseconds, 0.99);
}
BENCHMARK(AcquireRoundTrip)->Arg(0)->Arg(1)->ArgNames({"newLease"})->Iterations(400)->Unit(benchmark::kMicrosecond);

// One raw connection to the helper: the packets of the protocol on the socket, nothing else.
class RawConnection {
public:
    explicit RawConnection(const std::filesystem::path& socket) {
        if (auto connected = xpc::connectSeqPacket(socket); connected.ok()) fd_ = std::move(connected).value();
        if (!fd_ || !xpc::isAcceptedPacket(receive())) throw std::runtime_error("the helper did not accept");
    }
    json::Value request(HelperMethod method, const json::Value& args) {
        if (xpc::sendPacket(fd_.get(), xpc::encodeRequest(nextID_++, HelperWire::selector(method), args)) != 0)
            throw std::runtime_error("send failed");
        return xpc::decodeReply(receive()).reply;
    }

private:
    std::string_view receive() {
        for (;;) {
            const auto received = xpc::receivePacket(fd_.get(), buffer_);
            if (received.status == xpc::Received::Status::packet) return received.packet;
            if (received.status != xpc::Received::Status::wouldBlock) throw std::runtime_error("receive failed");
            pollfd readable{fd_.get(), POLLIN, 0};
            ::poll(&readable, 1, 5000);
        }
    }

    UniqueFd fd_;
    std::vector<char> buffer_;
    std::uint64_t nextID_ = 1;
};

// The acquire of a lease already held, three ways in turn, request by request: through a helper
// client on its own I/O thread (the tool's `hold`), through a client on the caller's own event loop
// (the application's: its main loop), and as the same request on a raw socket. Each connection may
// send 20 acquires in a burst, so every 20 requests go over fresh connections, made off the clock.
void AcquireRoundTripBesideRaw(benchmark::State& state) {
    RunningHelper helper;
    timers::PollEventLoop callerLoop;
    std::vector<double> ownThread, callerThread, raw;
    std::unique_ptr<HelperClient> threaded, onLoop;
    std::unique_ptr<RawConnection> socket;
    const auto onCallerLoop = [&] {
        HelperClient::Environment environment;
        environment.socketPath = helper.machine.folder() / "helper.sock";
        environment.peerVerifier = std::make_shared<codesign::TrustedOwnerVerifier>(::geteuid());
        environment.loop = callerLoop;
        return std::make_unique<HelperClient>(5.0, false, LumivaleXPCConstants::machServiceName(), environment);
    };
    const auto acquireOnLoop = [&] {
        std::optional<HelperResult<void>> result;
        onLoop->acquireLease("cli.1", 90, "benchmark", [&](HelperResult<void> done) { result = std::move(done); });
        callerLoop.runUntil([&] { return result.has_value(); });
        result->value();
    };
    const auto timed = [](std::vector<double>& into, const std::function<void()>& request) {
        const auto start = Clock::now();
        request();
        into.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    };
    int sent = 20;
    for (auto _ : state) {
        if (sent == 20) {
            state.PauseTiming();
            threaded = helper.client();
            await<HelperStatus>([&](auto done) { threaded->status(done); }).value();
            onLoop = onCallerLoop();
            acquireOnLoop(); // connects and checks the version
            socket = std::make_unique<RawConnection>(helper.machine.folder() / "helper.sock");
            sent = 1;
            state.ResumeTiming();
        }
        timed(ownThread,
              [&] { await<void>([&](auto done) { threaded->acquireLease("cli.1", 90, "benchmark", done); }).value(); });
        timed(callerThread, acquireOnLoop);
        timed(raw, [&] {
            const auto reply =
                socket->request(HelperMethod::acquireLease, HelperWire::acquireLeaseArgs("cli.1", 90, "benchmark"));
            if (!HelperWire::decodeSuccessReply(reply).ok) throw std::runtime_error("refused");
        });
        ++sent;
    }
    onLoop.reset();
    state.counters["own_thread_us"] = median(ownThread);
    state.counters["caller_loop_us"] = median(callerThread);
    state.counters["raw_us"] = median(raw);
    state.counters["own_thread_per_raw"] = median(ownThread) / median(raw);
    state.counters["caller_loop_per_raw"] = median(callerThread) / median(raw);
}
BENCHMARK(AcquireRoundTripBesideRaw)->Iterations(300)->Unit(benchmark::kMicrosecond);

// Status requests (not rate-limited; each takes a fresh power reading and encodes the record),
// `window` in flight per connection, over `connections` connections at once.
void StatusThroughput(benchmark::State& state) {
    const int connections = static_cast<int>(state.range(0));
    constexpr int perConnection = 2000;
    constexpr int window = 32;
    RunningHelper helper;
    std::vector<std::unique_ptr<HelperClient>> clients;
    for (int i = 0; i < connections; ++i) {
        clients.push_back(helper.client());
        await<HelperStatus>([&](auto done) { clients.back()->status(done); }).value();
    }
    std::int64_t requests = 0;
    for (auto _ : state) {
        std::vector<std::thread> drivers;
        for (auto& client : clients)
            drivers.emplace_back([&client] {
                std::vector<std::future<HelperResult<HelperStatus>>> inFlight;
                for (int sent = 0; sent < perConnection;) {
                    while (static_cast<int>(inFlight.size()) < window && sent < perConnection) {
                        auto promise = std::make_shared<std::promise<HelperResult<HelperStatus>>>();
                        inFlight.push_back(promise->get_future());
                        client->status(
                            [promise](HelperResult<HelperStatus> result) { promise->set_value(std::move(result)); });
                        ++sent;
                    }
                    inFlight.front().get().value();
                    inFlight.erase(inFlight.begin());
                }
                for (auto& future : inFlight) future.get().value();
            });
        for (auto& driver : drivers) driver.join();
        requests += static_cast<std::int64_t>(connections) * perConnection;
    }
    state.counters["requests_per_s"] = benchmark::Counter(static_cast<double>(requests), benchmark::Counter::kIsRate);
    state.counters["helper_peak_rss_kB"] = static_cast<double>(helper.procStatus("VmHWM"));
}
BENCHMARK(StatusThroughput)
    ->Arg(1)
    ->Arg(8)
    ->ArgNames({"connections"})
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// Protocol-version requests: answered on the connection thread, the transport's own cost.
void VersionThroughput(benchmark::State& state) {
    constexpr int count = 5000;
    constexpr int window = 32;
    RunningHelper helper;
    auto client = helper.client();
    std::int64_t requests = 0;
    for (auto _ : state) {
        std::vector<std::future<HelperResult<std::int64_t>>> inFlight;
        for (int sent = 0; sent < count;) {
            while (static_cast<int>(inFlight.size()) < window && sent < count) {
                auto promise = std::make_shared<std::promise<HelperResult<std::int64_t>>>();
                inFlight.push_back(promise->get_future());
                client->protocolVersion(
                    [promise](HelperResult<std::int64_t> result) { promise->set_value(std::move(result)); });
                ++sent;
            }
            inFlight.front().get().value();
            inFlight.erase(inFlight.begin());
        }
        for (auto& future : inFlight) future.get().value();
        requests += count;
    }
    state.counters["requests_per_s"] = benchmark::Counter(static_cast<double>(requests), benchmark::Counter::kIsRate);
}
BENCHMARK(VersionThroughput)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// A client that sends status requests as fast as the helper takes them and reads a reply only
// every few milliseconds, on a thread of its own until destroyed.
class SlowReader {
public:
    explicit SlowReader(const std::filesystem::path& socketPath) {
        auto connected = xpc::connectSeqPacket(socketPath);
        if (!connected.ok()) throw std::runtime_error("cannot connect: " + errnoText(connected.error().code));
        fd_ = std::move(connected).value();
        thread_ = std::thread([this] { run(); });
    }
    ~SlowReader() {
        stop_ = true;
        thread_.join();
    }

private:
    void run() {
        const std::string request =
            xpc::encodeRequest(1, HelperWire::selector(HelperMethod::status), HelperWire::noArgs());
        std::vector<char> buffer;
        while (!stop_) {
            while (xpc::sendPacket(fd_.get(), request) == 0) {
            }
            xpc::receivePacket(fd_.get(), buffer);
            std::this_thread::sleep_for(2ms);
        }
    }

    UniqueFd fd_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Seconds from a battery falling below the emergency floor (told as a power event) until the
// helper has dropped the lease and put the machine to sleep, with `readers` slow readers busy the
// whole time. The counters give the helper's resident memory before the readers came and after
// they left, and its peak.
void EmergencyStop(benchmark::State& state) {
    const int readerCount = static_cast<int>(state.range(0));
    RunningHelper helper;
    auto client = helper.client();
    const auto socketPath = helper.machine.folder() / "helper.sock";
    await<HelperStatus>([&](auto done) { client->status(done); }).value();
    const long long rssBefore = helper.procStatus("VmRSS");

    std::vector<std::unique_ptr<SlowReader>> readers;
    for (int i = 0; i < readerCount; ++i) readers.push_back(std::make_unique<SlowReader>(socketPath));
    std::vector<double> milliseconds;
    int connectionRequests = 0;
    for (auto _ : state) {
        // A connection may send 20 lease requests in a burst; a fresh one keeps the budget away.
        if (++connectionRequests * 2 > 20) {
            client = helper.client();
            connectionRequests = 1;
        }
        helper.machine.write(SimulatedSetting::battery, "80");
        helper.machine.write(SimulatedSetting::ac, "true");
        helper.machine.write(SimulatedSetting::lid, "unknown");
        await<void>([&](auto done) { client->acquireLease("cli.1", 90, "benchmark", done); }).value();
        const std::size_t sleepsBefore = helper.machine.forcedSleeps().size();

        helper.machine.write(SimulatedSetting::battery, "5");
        helper.machine.write(SimulatedSetting::ac, "false");
        const auto start = Clock::now();
        helper.machine.sendEvent(PowerEvent{PowerEventKind::powerSourceChanged, "unplugged"});
        while (helper.machine.forcedSleeps().size() == sleepsBefore) {
            if (Clock::now() - start > 300s) throw std::runtime_error("no emergency stop: " + helper.process->log());
            std::this_thread::sleep_for(1ms);
        }
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(elapsed);
        milliseconds.push_back(elapsed * 1000);
    }
    readers.clear();
    client.reset();
    // The helper notices the closed connections and lets them go.
    std::this_thread::sleep_for(2s);
    state.counters["median_ms"] = median(milliseconds);
    state.counters["max_ms"] = *std::max_element(milliseconds.begin(), milliseconds.end());
    state.counters["rss_before_kB"] = static_cast<double>(rssBefore);
    state.counters["rss_after_kB"] = static_cast<double>(helper.procStatus("VmRSS"));
    state.counters["peak_rss_kB"] = static_cast<double>(helper.procStatus("VmHWM"));
}
BENCHMARK(EmergencyStop)
    ->Arg(0)
    ->Arg(16)
    ->ArgNames({"slowReaders"})
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The idle daemon without a lease over 60 s: every thread's context switches count its wake-ups.
void IdleWakeups(benchmark::State& state) {
    RunningHelper helper;
    long long wakeups = 0;
    for (auto _ : state) {
        const long long before =
            helper.procStatus("voluntary_ctxt_switches", true) + helper.procStatus("nonvoluntary_ctxt_switches", true);
        std::this_thread::sleep_for(60s);
        wakeups = helper.procStatus("voluntary_ctxt_switches", true) +
                  helper.procStatus("nonvoluntary_ctxt_switches", true) - before;
    }
    state.counters["wakeups_per_60s"] = static_cast<double>(wakeups);
    state.counters["idle_rss_kB"] = static_cast<double>(helper.procStatus("VmRSS"));
}
BENCHMARK(IdleWakeups)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

} // namespace
} // namespace lumivale

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
