// The helper's systemd unit through the service manager's D-Bus interface on the system bus:
// registered = the unit file is enabled; registering enables and starts the unit, unregistering
// stops and disables it, each waiting until its job has finished. The calls allow polkit to ask
// the user interactively, so each operation runs on a thread of its own and resumes the caller on
// the main executor. The registration joins those threads when it goes, ending the operations
// under way first: none outlives it.
#pragma once

#include "LumivaleAppKit/HelperInstallation/DaemonRegistration.h"
#include "Platform/FileDescriptor/UniqueFd.h"
#include "Platform/SystemError/SystemCallError.h"
#include "Platform/Timers/TimerService.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace lumivale {

class LiveDaemonRegistration final : public DaemonRegistration {
public:
    // How the stop descriptor of the operations' threads is made: an eventfd (stopEvent()), or in
    // tests one that fails.
    using StopEventMaker = std::function<SystemCallResult<UniqueFd>()>;
    static SystemCallResult<UniqueFd> stopEvent();

    // `busAddress` absent: the system bus.
    LiveDaemonRegistration(std::string unitName, timers::Executor& main,
                           std::optional<std::string> busAddress = std::nullopt,
                           StopEventMaker makeStopEvent = stopEvent);
    ~LiveDaemonRegistration() override;
    LiveDaemonRegistration(const LiveDaemonRegistration&) = delete;
    LiveDaemonRegistration& operator=(const LiveDaemonRegistration&) = delete;

    async::Task<DaemonRegistrationStatus> status() override;
    async::Task<void> registerDaemon() override;
    async::Task<void> unregister() override;
    async::Task<void> restart() override;

    // The status for a unit-file state as systemd names it; nothing for an unknown unit.
    static DaemonRegistrationStatus statusForUnitFileState(const std::string& state);

    // The threads of the operations: each gets the stop descriptor, readable once the registration
    // is going; they are joined then.
    class Workers {
    public:
        explicit Workers(StopEventMaker makeStopEvent);
        ~Workers();
        Workers(const Workers&) = delete;
        Workers& operator=(const Workers&) = delete;
        // Starts `work` on a thread of its own; the failed call when the stop descriptor cannot be
        // made, and no thread then.
        SystemCallResult<void> start(std::function<void(int stop)> work);

    private:
        struct Worker {
            std::thread thread;
            std::shared_ptr<std::atomic<bool>> finished;
        };
        StopEventMaker makeStopEvent_;
        UniqueFd stop_;
        std::mutex mutex_;
        std::vector<Worker> threads_;
    };

private:
    std::string unitName_;
    timers::Executor& main_;
    std::optional<std::string> busAddress_;
    std::unique_ptr<Workers> workers_;
};

} // namespace lumivale
