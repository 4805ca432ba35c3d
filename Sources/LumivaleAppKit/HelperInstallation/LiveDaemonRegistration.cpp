#include "LumivaleAppKit/HelperInstallation/LiveDaemonRegistration.h"

#include "LumivaleController/Async/OneShot.h"
#include "Platform/PowerManagement/SystemBus.h"
#include "Platform/SystemError/SystemCallError.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <variant>

namespace lumivale {
namespace {

using namespace std::chrono_literals;

constexpr const char* managerService = "org.freedesktop.systemd1";
constexpr const char* managerPath = "/org/freedesktop/systemd1";
constexpr const char* managerInterface = "org.freedesktop.systemd1.Manager";
// Long enough for a person to answer polkit's authentication dialog.
constexpr auto interactiveCallTimeout = std::chrono::microseconds(180s);
constexpr auto jobTimeout = 90s;

using Failure = std::optional<DaemonRegistrationError>;

DaemonRegistrationError errorFrom(const BusFailure& failure) {
    return DaemonRegistrationError(failure.errorName.empty() ? "errno" : failure.errorName, failure.errorNumber,
                                   failure.description());
}

// One connection for one operation, on the operation's own thread. Every wait also watches the
// registration's stop descriptor: when the registration goes, the operation ends at once (a polkit
// dialog may be open for minutes) and its thread is joined.
class ManagerSession {
public:
    ManagerSession(const std::optional<std::string>& address, int stop) : stop_(stop) {
        bus_ = openBus(address, interactiveCallTimeout, failure_);
        if (bus_) sd_bus_set_allow_interactive_authorization(bus_.get(), 1);
    }

    const BusFailure* openFailure() const { return bus_ ? nullptr : &failure_; }

    template <class... Args>
    SdBusMessagePtr call(const char* member, BusFailure& failure, const char* types, Args... args) {
        sd_bus_message* raw = nullptr;
        int r = sd_bus_message_new_method_call(bus_.get(), &raw, managerService, managerPath, managerInterface, member);
        if (r < 0) {
            failure = BusFailure::from(r, nullptr);
            return nullptr;
        }
        const SdBusMessagePtr request(raw);
        if ((r = sd_bus_message_append(raw, types, args...)) < 0) {
            failure = BusFailure::from(r, nullptr);
            return nullptr;
        }
        return send(raw, failure);
    }

    // Sends a method call and waits for its reply; null with `failure` filled in.
    SdBusMessagePtr send(sd_bus_message* request, BusFailure& failure) {
        Reply reply;
        sd_bus_slot* slot = nullptr;
        int r = sd_bus_call_async(bus_.get(), &slot, request, &ManagerSession::onReply, &reply,
                                  static_cast<uint64_t>(interactiveCallTimeout.count()));
        if (r < 0) {
            failure = BusFailure::from(r, nullptr);
            return nullptr;
        }
        const SlotGuard guard{slot};
        while (!reply.message && !reply.failure) {
            if ((r = sd_bus_process(bus_.get(), nullptr)) < 0) {
                failure = BusFailure::from(r, nullptr);
                return nullptr;
            }
            if (r > 0) continue;
            if (auto ended = wait(std::nullopt)) {
                failure = *ended;
                return nullptr;
            }
        }
        if (reply.failure) {
            failure = *reply.failure;
            return nullptr;
        }
        return std::move(reply.message);
    }

    // Enables or disables the unit file.
    Failure changeUnitFile(const char* member, const std::string& unit, bool enable) {
        SdBusMessagePtr request;
        sd_bus_message* raw = nullptr;
        int r = sd_bus_message_new_method_call(bus_.get(), &raw, managerService, managerPath, managerInterface, member);
        if (r < 0) return errorFrom(BusFailure::from(r, nullptr));
        request.reset(raw);
        const char* units[] = {unit.c_str(), nullptr};
        r = sd_bus_message_append_strv(raw, const_cast<char**>(units));
        if (r >= 0) r = enable ? sd_bus_message_append(raw, "bb", 0, 1) : sd_bus_message_append(raw, "b", 0);
        if (r < 0) return errorFrom(BusFailure::from(r, nullptr));
        BusFailure failure;
        if (!send(raw, failure)) return errorFrom(failure);
        return std::nullopt;
    }

    // Starts or stops the unit and waits until its job has been removed.
    Failure runJob(const char* member, const std::string& unit) {
        JobWatch watch;
        sd_bus_slot* slot = nullptr;
        int r = sd_bus_match_signal(bus_.get(), &slot, managerService, managerPath, managerInterface, "JobRemoved",
                                    &ManagerSession::onJobRemoved, &watch);
        if (r < 0) return errorFrom(BusFailure::from(r, nullptr));
        const SlotGuard guard{slot};
        BusFailure failure;
        // Without a subscription the manager may not send job signals to this client.
        call("Subscribe", failure, "");
        auto reply = call(member, failure, "ss", unit.c_str(), "replace");
        if (!reply) return errorFrom(failure);
        const char* job = nullptr;
        if ((r = sd_bus_message_read(reply.get(), "o", &job)) < 0) return errorFrom(BusFailure::from(r, nullptr));
        watch.job = job;
        if (const auto early = watch.removedBeforeReply.find(watch.job); early != watch.removedBeforeReply.end())
            watch.result = early->second;

        const auto deadline = std::chrono::steady_clock::now() + jobTimeout;
        while (!watch.result) {
            r = sd_bus_process(bus_.get(), nullptr);
            if (r < 0) return errorFrom(BusFailure::from(r, nullptr));
            if (r > 0) continue;
            const auto left = deadline - std::chrono::steady_clock::now();
            if (left <= 0s)
                return DaemonRegistrationError("org.freedesktop.systemd1.JobTimeout", ETIMEDOUT,
                                               "The service manager did not finish " + unit + " in time");
            if (auto ended = wait(std::chrono::duration_cast<std::chrono::milliseconds>(left)))
                return errorFrom(*ended);
        }
        if (*watch.result != "done")
            return DaemonRegistrationError("org.freedesktop.systemd1.JobFailed", EIO,
                                           "The job for " + unit + " finished with the result \"" + *watch.result +
                                               "\"");
        return std::nullopt;
    }

private:
    struct SlotGuard {
        sd_bus_slot* slot;
        ~SlotGuard() { sd_bus_slot_unref(slot); }
    };
    struct Reply {
        SdBusMessagePtr message;
        std::optional<BusFailure> failure;
    };

    static int onReply(sd_bus_message* message, void* userdata, sd_bus_error*) {
        auto& reply = *static_cast<Reply*>(userdata);
        if (const sd_bus_error* error = sd_bus_message_get_error(message))
            reply.failure = BusFailure::from(-sd_bus_message_get_errno(message), error);
        else reply.message = SdBusMessagePtr(sd_bus_message_ref(message));
        return 0;
    }

    static BusFailure stopped() { return BusFailure::from(-ECANCELED, nullptr); }

    // Waits until the bus has something to process, at most `limit` (and the bus's own time-outs);
    // what ends the operation instead: the registration going, or a wait that cannot be made.
    std::optional<BusFailure> wait(std::optional<std::chrono::milliseconds> limit) {
        pollfd fds[2] = {{sd_bus_get_fd(bus_.get()), static_cast<short>(sd_bus_get_events(bus_.get())), 0},
                         {stop_, POLLIN, 0}};
        int timeout = limit ? static_cast<int>(std::max<std::int64_t>(limit->count(), 0)) : -1;
        uint64_t until = 0;
        if (sd_bus_get_timeout(bus_.get(), &until) >= 0 && until != UINT64_MAX) {
            timespec now{};
            ::clock_gettime(CLOCK_MONOTONIC, &now);
            const auto nowMicroseconds =
                static_cast<uint64_t>(now.tv_sec) * 1'000'000 + static_cast<uint64_t>(now.tv_nsec) / 1'000;
            const int busTimeout =
                until <= nowMicroseconds
                    ? 0
                    : static_cast<int>(std::min<uint64_t>((until - nowMicroseconds + 999) / 1000, 3'600'000));
            timeout = timeout < 0 ? busTimeout : std::min(timeout, busTimeout);
        }
        if (::poll(fds, 2, timeout) < 0) {
            // A failed wait would fail again at once: the operation ends rather than spin.
            if (errno == EINTR) return std::nullopt;
            return BusFailure::from(-errno, nullptr);
        }
        if (fds[1].revents != 0) return stopped();
        return std::nullopt;
    }

    struct JobWatch {
        std::string job;
        std::optional<std::string> result;
        // Jobs removed while the start call waited for its reply (the bus is served meanwhile):
        // one of them may be the call's own.
        std::map<std::string, std::string> removedBeforeReply;
    };

    static int onJobRemoved(sd_bus_message* message, void* userdata, sd_bus_error*) {
        auto& watch = *static_cast<JobWatch*>(userdata);
        uint32_t id = 0;
        const char* job = nullptr;
        const char* unit = nullptr;
        const char* result = nullptr;
        if (sd_bus_message_read(message, "uoss", &id, &job, &unit, &result) < 0) return 0;
        if (watch.job.empty()) watch.removedBeforeReply[job] = result;
        else if (watch.job == job) watch.result = result;
        return 0;
    }

    SdBusPtr bus_;
    BusFailure failure_;
    int stop_;
};

// Runs `work` on a thread that `workers` joins; the result resumes its awaiter on `main`. Without a
// thread, `failed`'s result of the reason. Kept out of the coroutines: g++ 12 destroys the captures
// of a temporary passed into a coroutine call twice.
template <class T, class Work, class Failed>
async::OneShot<T> onOwnThread(timers::Executor& main, LiveDaemonRegistration::Workers& workers, Work work,
                              Failed failed) {
    async::OneShot<T> done{main};
    if (const auto started = workers.start([done, work = std::move(work)](int stop) { done.complete(work(stop)); });
        !started.ok())
        done.complete(failed(started.error()));
    return done;
}

DaemonRegistrationError noThread(const SystemCallError& error) {
    return DaemonRegistrationError("errno", error.code, error.about("the stop event of a service manager call"));
}

async::Task<void> throwIfFailed(async::OneShot<Failure> operation) {
    if (Failure failure = co_await operation) throw *failure;
}

} // namespace

SystemCallResult<UniqueFd> LiveDaemonRegistration::stopEvent() {
    UniqueFd stop(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!stop) return SystemCallError{"make", errno};
    return stop;
}

LiveDaemonRegistration::Workers::Workers(StopEventMaker makeStopEvent) : makeStopEvent_(std::move(makeStopEvent)) {
    // Made again as an operation starts when it cannot be made now.
    if (auto stop = makeStopEvent_(); stop.ok()) stop_ = std::move(stop).value();
}

LiveDaemonRegistration::Workers::~Workers() {
    const std::uint64_t one = 1;
    if (stop_) {
        [[maybe_unused]] const ssize_t written = ::write(stop_.get(), &one, sizeof one);
    }
    const std::lock_guard lock(mutex_);
    for (auto& worker : threads_) worker.thread.join();
}

SystemCallResult<void> LiveDaemonRegistration::Workers::start(std::function<void(int stop)> work) {
    const std::lock_guard lock(mutex_);
    // Made again when it could not be made before: a thread that could not be stopped would keep
    // the registration from going for as long as the service manager or the user takes.
    if (!stop_) {
        auto stop = makeStopEvent_();
        if (!stop.ok()) return stop.error();
        stop_ = std::move(stop).value();
    }
    // The threads of operations that have finished are joined as the next one starts.
    std::erase_if(threads_, [](Worker& worker) {
        if (!*worker.finished) return false;
        worker.thread.join();
        return true;
    });
    auto finished = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([work = std::move(work), finished, stop = stop_.get()] {
        work(stop);
        *finished = true;
    });
    threads_.push_back(Worker{std::move(thread), std::move(finished)});
    return {};
}

LiveDaemonRegistration::LiveDaemonRegistration(std::string unitName, timers::Executor& main,
                                               std::optional<std::string> busAddress, StopEventMaker makeStopEvent)
    : unitName_(std::move(unitName)), main_(main), busAddress_(std::move(busAddress)),
      workers_(std::make_unique<Workers>(std::move(makeStopEvent))) {}

LiveDaemonRegistration::~LiveDaemonRegistration() = default;

DaemonRegistrationStatus LiveDaemonRegistration::statusForUnitFileState(const std::string& state) {
    if (state == "enabled" || state == "enabled-runtime") return DaemonRegistrationStatus::enabled;
    return DaemonRegistrationStatus::notRegistered; // disabled, static, masked, linked, ...
}

async::Task<DaemonRegistrationStatus> LiveDaemonRegistration::status() {
    const auto reading = onOwnThread<DaemonRegistrationStatus>(
        main_, *workers_,
        [unit = unitName_, address = busAddress_](int stop) {
            ManagerSession session(address, stop);
            if (session.openFailure()) return DaemonRegistrationStatus::unknown;
            BusFailure failure;
            const auto reply = session.call("GetUnitFileState", failure, "s", unit.c_str());
            if (!reply) {
                const bool missing = failure.errorName == "org.freedesktop.DBus.Error.FileNotFound" ||
                                     failure.errorName == "org.freedesktop.systemd1.NoSuchUnit" ||
                                     failure.errorNumber == ENOENT;
                return missing ? DaemonRegistrationStatus::notFound : DaemonRegistrationStatus::unknown;
            }
            const char* state = nullptr;
            if (sd_bus_message_read(reply.get(), "s", &state) < 0) return DaemonRegistrationStatus::unknown;
            return statusForUnitFileState(state);
        },
        // Without a stop descriptor no call was made: the helper may well be registered.
        [](const SystemCallError&) { return DaemonRegistrationStatus::unknown; });
    co_return co_await reading;
}

async::Task<void> LiveDaemonRegistration::registerDaemon() {
    const auto done = onOwnThread<Failure>(
        main_, *workers_,
        [unit = unitName_, address = busAddress_](int stop) -> Failure {
            ManagerSession session(address, stop);
            if (const auto* failure = session.openFailure()) return errorFrom(*failure);
            if (auto failure = session.changeUnitFile("EnableUnitFiles", unit, true)) return failure;
            return session.runJob("StartUnit", unit);
        },
        [](const SystemCallError& error) -> Failure { return noThread(error); });
    co_await throwIfFailed(done);
}

async::Task<void> LiveDaemonRegistration::unregister() {
    const auto done = onOwnThread<Failure>(
        main_, *workers_,
        [unit = unitName_, address = busAddress_](int stop) -> Failure {
            ManagerSession session(address, stop);
            if (const auto* failure = session.openFailure()) return errorFrom(*failure);
            if (auto failure = session.runJob("StopUnit", unit)) return failure;
            return session.changeUnitFile("DisableUnitFiles", unit, false);
        },
        [](const SystemCallError& error) -> Failure { return noThread(error); });
    co_await throwIfFailed(done);
}

async::Task<void> LiveDaemonRegistration::restart() {
    const auto done = onOwnThread<Failure>(
        main_, *workers_,
        [unit = unitName_, address = busAddress_](int stop) -> Failure {
            ManagerSession session(address, stop);
            if (const auto* failure = session.openFailure()) return errorFrom(*failure);
            return session.runJob("RestartUnit", unit);
        },
        [](const SystemCallError& error) -> Failure { return noThread(error); });
    co_await throwIfFailed(done);
}

} // namespace lumivale
