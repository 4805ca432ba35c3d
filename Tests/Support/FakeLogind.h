// A stand-in for logind (and optionally power-profiles-daemon) on a private bus, served from a
// thread of the test: the manager's Inhibit, ListInhibitors, Suspend and ListSessions, its lid
// properties, session objects with Class and Type, and the signals the tests emit on demand.
#pragma once

#include "Platform/FileDescriptor/UniqueFd.h"
#include "Platform/PowerManagement/LogindManager.h"
#include "Platform/PowerManagement/SystemBus.h"
#include "Support/BusServiceThread.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace lumivale::testing {

class FakeLogind {
public:
    struct State {
        bool lidClosed = false;
        bool docked = false;
        std::string handleLidSwitch = "suspend";
        std::string handleLidSwitchExternalPower;
        std::string handleLidSwitchDocked = "ignore";
        // D-Bus error names to answer with; empty: success.
        std::string inhibitError;
        std::string suspendError;
        int suspendCalls = 0;
        int listInhibitorsCalls = 0;
        // Listed besides the locks taken through Inhibit.
        std::vector<InhibitorInfo> otherInhibitors;
        // The pid that locks taken while it is set are listed under, in place of the caller's: as
        // if another process (the helper's previous one) had taken them.
        std::optional<std::uint32_t> inhibitorPid;
        // Inhibit calls go unanswered until answerHeldInhibits(), as from a logind that is busy.
        bool holdInhibits = false;
        std::string activeProfile = "balanced";
    };

    FakeLogind(const std::string& address, bool ownPowerProfiles = false);
    ~FakeLogind();
    FakeLogind(const FakeLogind&) = delete;
    FakeLogind& operator=(const FakeLogind&) = delete;

    template <class F> auto withState(F change) {
        std::lock_guard lock{mutex_};
        return change(state_);
    }

    // Locks taken through Inhibit whose fd is still open.
    std::vector<InhibitorInfo> liveLocks();
    // Answers the Inhibit calls held so far, each with a lock, however late that is for the caller.
    void answerHeldInhibits();

    void prepareForSleep(bool starting);
    void prepareForShutdown(bool starting);
    void sessionNew(const std::string& id, const std::string& sessionClass, const std::string& type);
    void sessionRemoved(const std::string& id);
    void propertiesChanged(const std::string& property);

    // Entry points of the vtable callbacks (fake thread).
    int inhibit(sd_bus_message* call, sd_bus_error* error);
    int grantLock(sd_bus_message* call);
    int listInhibitors(sd_bus_message* call);
    int suspend(sd_bus_message* call, sd_bus_error* error);
    int listSessions(sd_bus_message* call);
    int property(const char* path, const char* name, sd_bus_message* reply);

private:
    struct Lock {
        InhibitorInfo info;
        UniqueFd readEnd; // hangs up once every copy of the client's end is closed
    };
    struct Session {
        std::string id, sessionClass, type, path;
        sd_bus_slot* slot = nullptr;
    };

    std::mutex mutex_;
    State state_;
    std::vector<Lock> locks_;
    std::vector<SdBusMessagePtr> heldInhibits_; // served on the fake's thread only
    std::map<std::string, std::unique_ptr<Session>> sessions_;
    BusServiceThread service_;
};

} // namespace lumivale::testing
