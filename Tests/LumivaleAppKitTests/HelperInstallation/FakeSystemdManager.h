// A stand-in for systemd's manager on a private bus, served from a thread of the test: unit-file
// state, enabling and disabling unit files, and start/stop/restart jobs that finish at once with a
// JobRemoved signal. Errors can be injected per method; every call is recorded.
#pragma once

#include "Platform/PowerManagement/SystemBus.h"
#include "Support/BusServiceThread.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace lumivale::testing {

class FakeSystemdManager {
public:
    struct State {
        std::string unitFileState = "disabled"; // empty: no such unit file
        std::string jobResult = "done";
        bool jobsFinish = true;                    // false: a job never ends (no JobRemoved), as one waiting for polkit
        std::map<std::string, std::string> errors; // method -> D-Bus error name
        std::vector<std::string> calls;            // "Method unit"
    };

    explicit FakeSystemdManager(const std::string& address);
    ~FakeSystemdManager();
    FakeSystemdManager(const FakeSystemdManager&) = delete;
    FakeSystemdManager& operator=(const FakeSystemdManager&) = delete;

    template <class F> auto withState(F change) {
        std::lock_guard lock{mutex_};
        return change(state_);
    }

    int handle(sd_bus_message* call, sd_bus_error* error);

private:
    std::mutex mutex_;
    State state_;
    std::uint32_t nextJob_ = 1;
    BusServiceThread service_;
};

} // namespace lumivale::testing
