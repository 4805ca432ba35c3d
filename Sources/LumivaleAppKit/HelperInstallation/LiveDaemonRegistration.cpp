#include "LumivaleAppKit/HelperInstallation/LiveDaemonRegistration.h"

#include "LumivaleController/Async/OneShot.h"
#include "Platform/PowerManagement/SystemBus.h"

#include <chrono>
#include <cstring>
#include <functional>
#include <thread>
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

// One connection for one operation, on the operation's own thread.
class ManagerSession {
public:
    explicit ManagerSession(const std::optional<std::string>& address) {
        bus_ = openBus(address, interactiveCallTimeout, failure_);
        if (bus_) sd_bus_set_allow_interactive_authorization(bus_.get(), 1);
    }

    const BusFailure* openFailure() const { return bus_ ? nullptr : &failure_; }

    template <class... Args>
    SdBusMessagePtr call(const char* member, BusFailure& failure, const char* types, Args... args) {
        SdBusError error;
        sd_bus_message* reply = nullptr;
        const int r = sd_bus_call_method(bus_.get(), managerService, managerPath, managerInterface, member, error.get(),
                                         &reply, types, args...);
        if (r < 0) {
            failure = BusFailure::from(r, error.get());
            return nullptr;
        }
        return SdBusMessagePtr(reply);
    }

    // Enables or disables the unit file.
    Failure changeUnitFile(const char* member, const std::string& unit, bool enable) {
        BusFailure failure;
        SdBusMessagePtr request;
        sd_bus_message* raw = nullptr;
        int r = sd_bus_message_new_method_call(bus_.get(), &raw, managerService, managerPath, managerInterface, member);
        if (r < 0) return errorFrom(BusFailure::from(r, nullptr));
        request.reset(raw);
        const char* units[] = {unit.c_str(), nullptr};
        r = sd_bus_message_append_strv(raw, const_cast<char**>(units));
        if (r >= 0) r = enable ? sd_bus_message_append(raw, "bb", 0, 1) : sd_bus_message_append(raw, "b", 0);
        if (r < 0) return errorFrom(BusFailure::from(r, nullptr));
        SdBusError error;
        sd_bus_message* reply = nullptr;
        r = sd_bus_call(bus_.get(), raw, 0, error.get(), &reply);
        if (r < 0) return errorFrom(BusFailure::from(r, error.get()));
        sd_bus_message_unref(reply);
        return std::nullopt;
    }

    // Starts or stops the unit and waits until its job has been removed.
    Failure runJob(const char* member, const std::string& unit) {
        JobWatch watch;
        sd_bus_slot* slot = nullptr;
        int r = sd_bus_match_signal(bus_.get(), &slot, managerService, managerPath, managerInterface, "JobRemoved",
                                    &ManagerSession::onJobRemoved, &watch);
        if (r < 0) return errorFrom(BusFailure::from(r, nullptr));
        struct SlotGuard {
            sd_bus_slot* slot;
            ~SlotGuard() { sd_bus_slot_unref(slot); }
        } guard{slot};
        BusFailure failure;
        // Without a subscription the manager may not send job signals to this client.
        call("Subscribe", failure, "");
        auto reply = call(member, failure, "ss", unit.c_str(), "replace");
        if (!reply) return errorFrom(failure);
        const char* job = nullptr;
        if ((r = sd_bus_message_read(reply.get(), "o", &job)) < 0) return errorFrom(BusFailure::from(r, nullptr));
        watch.job = job;

        const auto deadline = std::chrono::steady_clock::now() + jobTimeout;
        while (!watch.result) {
            r = sd_bus_process(bus_.get(), nullptr);
            if (r < 0) return errorFrom(BusFailure::from(r, nullptr));
            if (r > 0) continue;
            const auto left = deadline - std::chrono::steady_clock::now();
            if (left <= 0s)
                return DaemonRegistrationError("org.freedesktop.systemd1.JobTimeout", ETIMEDOUT,
                                               "The service manager did not finish " + unit + " in time");
            r = sd_bus_wait(bus_.get(),
                            static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(left).count()));
            if (r < 0 && r != -EINTR) return errorFrom(BusFailure::from(r, nullptr));
        }
        if (*watch.result != "done")
            return DaemonRegistrationError("org.freedesktop.systemd1.JobFailed", EIO,
                                           "The job for " + unit + " finished with the result \"" + *watch.result +
                                               "\"");
        return std::nullopt;
    }

private:
    struct JobWatch {
        std::string job;
        // Signals received during the start call are dispatched only after the job's path is set.
        std::optional<std::string> result;
    };

    static int onJobRemoved(sd_bus_message* message, void* userdata, sd_bus_error*) {
        auto& watch = *static_cast<JobWatch*>(userdata);
        uint32_t id = 0;
        const char* job = nullptr;
        const char* unit = nullptr;
        const char* result = nullptr;
        if (sd_bus_message_read(message, "uoss", &id, &job, &unit, &result) < 0) return 0;
        if (!watch.job.empty() && watch.job == job) watch.result = result;
        return 0;
    }

    SdBusPtr bus_;
    BusFailure failure_;
};

// Runs `work` on a thread of its own; the result resumes its awaiter on `main`. Kept out of the
// coroutines: g++ 12 destroys the captures of a temporary passed into a coroutine call twice.
template <class T, class Work> async::OneShot<T> onOwnThread(timers::Executor& main, Work work) {
    async::OneShot<T> done{main};
    std::thread([done, work = std::move(work)] { done.complete(work()); }).detach();
    return done;
}

async::Task<void> throwIfFailed(async::OneShot<Failure> operation) {
    if (Failure failure = co_await operation) throw *failure;
}

} // namespace

LiveDaemonRegistration::LiveDaemonRegistration(std::string unitName, timers::Executor& main,
                                               std::optional<std::string> busAddress)
    : unitName_(std::move(unitName)), main_(main), busAddress_(std::move(busAddress)) {}

DaemonRegistrationStatus LiveDaemonRegistration::statusForUnitFileState(const std::string& state) {
    if (state == "enabled" || state == "enabled-runtime") return DaemonRegistrationStatus::enabled;
    return DaemonRegistrationStatus::notRegistered; // disabled, static, masked, linked, ...
}

async::Task<DaemonRegistrationStatus> LiveDaemonRegistration::status() {
    const auto reading = onOwnThread<DaemonRegistrationStatus>(main_, [unit = unitName_, address = busAddress_] {
        ManagerSession session(address);
        if (session.openFailure()) return DaemonRegistrationStatus::notRegistered;
        BusFailure failure;
        const auto reply = session.call("GetUnitFileState", failure, "s", unit.c_str());
        if (!reply) {
            const bool missing = failure.errorName == "org.freedesktop.DBus.Error.FileNotFound" ||
                                 failure.errorName == "org.freedesktop.systemd1.NoSuchUnit" ||
                                 failure.errorNumber == ENOENT;
            return missing ? DaemonRegistrationStatus::notFound : DaemonRegistrationStatus::notRegistered;
        }
        const char* state = nullptr;
        if (sd_bus_message_read(reply.get(), "s", &state) < 0) return DaemonRegistrationStatus::notRegistered;
        return statusForUnitFileState(state);
    });
    co_return co_await reading;
}

async::Task<void> LiveDaemonRegistration::registerDaemon() {
    const auto done = onOwnThread<Failure>(main_, [unit = unitName_, address = busAddress_]() -> Failure {
        ManagerSession session(address);
        if (const auto* failure = session.openFailure()) return errorFrom(*failure);
        if (auto failure = session.changeUnitFile("EnableUnitFiles", unit, true)) return failure;
        return session.runJob("StartUnit", unit);
    });
    co_await throwIfFailed(done);
}

async::Task<void> LiveDaemonRegistration::unregister() {
    const auto done = onOwnThread<Failure>(main_, [unit = unitName_, address = busAddress_]() -> Failure {
        ManagerSession session(address);
        if (const auto* failure = session.openFailure()) return errorFrom(*failure);
        if (auto failure = session.runJob("StopUnit", unit)) return failure;
        return session.changeUnitFile("DisableUnitFiles", unit, false);
    });
    co_await throwIfFailed(done);
}

async::Task<void> LiveDaemonRegistration::restart() {
    const auto done = onOwnThread<Failure>(main_, [unit = unitName_, address = busAddress_]() -> Failure {
        ManagerSession session(address);
        if (const auto* failure = session.openFailure()) return errorFrom(*failure);
        return session.runJob("RestartUnit", unit);
    });
    co_await throwIfFailed(done);
}

} // namespace lumivale
