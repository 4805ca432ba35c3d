/*
 * Answers logind's D-Bus calls from state that the tests set and inspect. The vtable callbacks
 * receive the FakeLogind as userdata and forward to its members, which build their replies from
 * state_, locks_ and sessions_. state_ and locks_ are shared with the test's own thread and
 * guarded by mutex_, while sessions_ and heldInhibits_ have no lock and are used by handlers and
 * by work passed to service_.run. An inhibitor lock is a pipe: the caller gets the write end, and
 * the read end kept here shows when the caller has let go.
 */
#include "Support/FakeLogind.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <future>
#include <stdexcept>
#include <utility>

namespace lumivale::testing {

namespace {

FakeLogind* self(void* userdata) { return static_cast<FakeLogind*>(userdata); }

int onInhibit(sd_bus_message* m, void* userdata, sd_bus_error* error) { return self(userdata)->inhibit(m, error); }
int onListInhibitors(sd_bus_message* m, void* userdata, sd_bus_error*) { return self(userdata)->listInhibitors(m); }
int onSuspend(sd_bus_message* m, void* userdata, sd_bus_error* error) { return self(userdata)->suspend(m, error); }
int onListSessions(sd_bus_message* m, void* userdata, sd_bus_error*) { return self(userdata)->listSessions(m); }
int onProperty(sd_bus*, const char* path, const char*, const char* name, sd_bus_message* reply, void* userdata,
               sd_bus_error*) {
    return self(userdata)->property(path, name, reply);
}

// SD_BUS_VTABLE_UNPRIVILEGED keeps sd-bus from refusing a caller for lack of privileges before the
// handler runs. The signal entries only describe the signals for introspection; emitting them is
// up to the members further down.
const sd_bus_vtable managerVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Inhibit", "ssss", "h", onInhibit, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("ListInhibitors", "", "a(ssssuu)", onListInhibitors, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Suspend", "b", "", onSuspend, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("ListSessions", "", "a(susso)", onListSessions, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_PROPERTY("LidClosed", "b", onProperty, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_PROPERTY("Docked", "b", onProperty, 0, 0),
    SD_BUS_PROPERTY("IdleHint", "b", onProperty, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_PROPERTY("HandleLidSwitch", "s", onProperty, 0, 0),
    SD_BUS_PROPERTY("HandleLidSwitchExternalPower", "s", onProperty, 0, 0),
    SD_BUS_PROPERTY("HandleLidSwitchDocked", "s", onProperty, 0, 0),
    SD_BUS_SIGNAL("PrepareForSleep", "b", 0),
    SD_BUS_SIGNAL("PrepareForShutdown", "b", 0),
    SD_BUS_SIGNAL("SessionNew", "so", 0),
    SD_BUS_SIGNAL("SessionRemoved", "so", 0),
    SD_BUS_VTABLE_END,
};

// Registered once per session, but with the fake itself as userdata, so property() has to find the
// session by its object path.
const sd_bus_vtable sessionVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("Class", "s", onProperty, 0, 0),
    SD_BUS_PROPERTY("Type", "s", onProperty, 0, 0),
    SD_BUS_VTABLE_END,
};

const sd_bus_vtable profilesVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("ActiveProfile", "s", onProperty, 0, 0),
    SD_BUS_VTABLE_END,
};

// sd-bus reports failure as a negative number, so the 1 that sd_bus_request_name returns for a
// newly owned name passes.
void check(int r, const char* what) {
    if (r < 0) throw std::runtime_error(std::string{"fake logind: "} + what + " failed");
}

} // namespace

FakeLogind::FakeLogind(const std::string& address, bool ownPowerProfiles)
    : service_(openFakeBus(address, "fake logind")) {
    sd_bus* bus = service_.bus();
    // Objects are added before their name is requested, so a client that sees the name finds them
    // in place. The thread starts last, when the setup of the bus is done.
    check(sd_bus_add_object_vtable(bus, nullptr, Logind::managerPath, Logind::managerInterface, managerVtable, this),
          "manager vtable");
    check(sd_bus_request_name(bus, Logind::service, 0), "RequestName");
    if (ownPowerProfiles) {
        check(sd_bus_add_object_vtable(bus, nullptr, "/net/hadess/PowerProfiles", "net.hadess.PowerProfiles",
                                       profilesVtable, this),
              "profiles vtable");
        check(sd_bus_request_name(bus, "net.hadess.PowerProfiles", 0), "RequestName");
    }
    service_.start();
}

FakeLogind::~FakeLogind() {
    // The thread stops first, so that no handler runs while the held calls and slots are released.
    // Both are let go while service_ still exists, since members are destroyed only after this
    // body.
    service_.stop();
    heldInhibits_.clear();
    for (auto& [id, session] : sessions_) sd_bus_slot_unref(session->slot);
}

std::vector<InhibitorInfo> FakeLogind::liveLocks() {
    std::lock_guard lock{mutex_};
    // Closed locks are dropped when somebody asks, not at the moment of closing. With a timeout of
    // 0 poll returns at once, and it reports POLLHUP without being asked to, as soon as no write
    // end is open any more.
    std::erase_if(locks_, [](const Lock& candidate) {
        pollfd hangup{candidate.readEnd.get(), POLLIN, 0};
        return ::poll(&hangup, 1, 0) == 1 && (hangup.revents & POLLHUP);
    });
    std::vector<InhibitorInfo> live;
    for (const auto& candidate : locks_) live.push_back(candidate.info);
    return live;
}

int FakeLogind::inhibit(sd_bus_message* call, sd_bus_error* error) {
    // Both values are copied under one lock, and the mutex is free again before grantLock, which
    // takes it itself: a std::mutex must not be locked twice by the same thread. A refusal wins
    // over holding.
    const auto [refusal, held] =
        withState([](State& state) { return std::make_pair(state.inhibitError, state.holdInhibits); });
    if (!refusal.empty()) return sd_bus_error_set(error, refusal.c_str(), "refused by the fake");
    if (held) {
        // The extra reference keeps the call alive for a later answer, and the positive result
        // tells sd-bus that the message is dealt with, so nothing is sent now. The arguments are
        // left unread for grantLock.
        heldInhibits_.emplace_back(sd_bus_message_ref(call));
        return 1;
    }
    return grantLock(call);
}

void FakeLogind::answerHeldInhibits() {
    service_.run([this](sd_bus*) {
        // The exchange empties heldInhibits_ before the first answer, so no call is answered
        // twice. inhibitError is not looked at again: a call once held gets a lock even if a
        // refusal has been set since.
        for (auto& call : std::exchange(heldInhibits_, {}))
            if (grantLock(call.get()) < 0) throw std::runtime_error("fake logind: cannot answer a held Inhibit");
    });
}

// A negative result becomes an error reply when this runs inside a handler; answerHeldInhibits
// throws on it instead.
int FakeLogind::grantLock(sd_bus_message* call) {
    const char *what = nullptr, *who = nullptr, *why = nullptr, *mode = nullptr;
    int r = sd_bus_message_read(call, "ssss", &what, &who, &why, &mode);
    if (r < 0) return r;
    const auto listedPid = withState([](State& state) { return state.inhibitorPid; });
    sd_bus_creds* creds = nullptr;
    // Both stay 0 if the sender cannot be queried, for instance because it left the bus while its
    // call was held.
    pid_t pid = 0;
    uid_t uid = 0;
    if (sd_bus_query_sender_creds(call, SD_BUS_CREDS_PID | SD_BUS_CREDS_EUID, &creds) >= 0) {
        sd_bus_creds_get_pid(creds, &pid);
        sd_bus_creds_get_euid(creds, &uid);
        sd_bus_creds_unref(creds);
    }
    if (listedPid) pid = static_cast<pid_t>(*listedPid);
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) < 0) return -errno;
    UniqueFd readEnd{fds[0]}, writeEnd{fds[1]};
    {
        // Recorded before the reply goes out, so a client that has its descriptor finds its lock
        // listed. writeEnd is still open at this point, so liveLocks on another thread does not
        // take the new lock for a closed one.
        std::lock_guard lock{mutex_};
        locks_.push_back(
            Lock{InhibitorInfo{what, who, why, mode, static_cast<std::uint32_t>(uid), static_cast<std::uint32_t>(pid)},
                 std::move(readEnd)});
    }
    // The reply carries its own duplicate; ours closes here.
    return sd_bus_reply_method_return(call, "h", writeEnd.get());
}

int FakeLogind::listInhibitors(sd_bus_message* call) {
    withState([](State& state) { ++state.listInhibitorsCalls; });
    auto inhibitors = liveLocks();
    // withState returns a copy of the list, so the loop runs without holding the mutex.
    for (const auto& other : withState([](State& state) { return state.otherInhibitors; })) inhibitors.push_back(other);
    sd_bus_message* reply = nullptr;
    int r = sd_bus_message_new_method_return(call, &reply);
    // Takes over the reply, which is thereby released on return. After the first failure r stays
    // negative, the remaining steps are skipped and sd-bus gets the error.
    SdBusMessagePtr owned{reply};
    if (r >= 0) r = sd_bus_message_open_container(reply, 'a', "(ssssuu)");
    for (const auto& inhibitor : inhibitors)
        if (r >= 0)
            r = sd_bus_message_append(reply, "(ssssuu)", inhibitor.what.c_str(), inhibitor.who.c_str(),
                                      inhibitor.why.c_str(), inhibitor.mode.c_str(), inhibitor.uid, inhibitor.pid);
    if (r >= 0) r = sd_bus_message_close_container(reply);
    // Without a bus argument, sd_bus_send uses the bus that the message belongs to.
    if (r >= 0) r = sd_bus_send(nullptr, reply, nullptr);
    return r;
}

int FakeLogind::suspend(sd_bus_message* call, sd_bus_error* error) {
    // sd-bus writes a D-Bus boolean as an int, so a bool would be too small to read into.
    int interactive = 0;
    int r = sd_bus_message_read(call, "b", &interactive);
    if (r < 0) return r;
    std::string refusal = withState([](State& state) {
        // Refused calls are counted too.
        ++state.suspendCalls;
        return state.suspendError;
    });
    if (!refusal.empty()) return sd_bus_error_set(error, refusal.c_str(), "refused by the fake");
    return sd_bus_reply_method_return(call, "");
}

int FakeLogind::listSessions(sd_bus_message* call) {
    sd_bus_message* reply = nullptr;
    int r = sd_bus_message_new_method_return(call, &reply);
    SdBusMessagePtr owned{reply};
    if (r >= 0) r = sd_bus_message_open_container(reply, 'a', "(susso)");
    // Only the id and the path vary; user id, user name and seat are the same for every session.
    for (const auto& [id, session] : sessions_)
        if (r >= 0)
            r = sd_bus_message_append(reply, "(susso)", id.c_str(), 1000u, "user", "seat0", session->path.c_str());
    if (r >= 0) r = sd_bus_message_close_container(reply);
    if (r >= 0) r = sd_bus_send(nullptr, reply, nullptr);
    return r;
}

int FakeLogind::property(const char* path, const char* name, sd_bus_message* reply) {
    const std::string property{name};
    // Sessions are searched before the mutex is taken, as it does not guard them. A path without a
    // session ends in -ENOENT, which the client sees as an error.
    if (property == "Class" || property == "Type") {
        for (const auto& [id, session] : sessions_)
            if (session->path == path)
                return sd_bus_message_append(reply, "s",
                                             (property == "Class" ? session->sessionClass : session->type).c_str());
        return -ENOENT;
    }
    std::lock_guard lock{mutex_};
    if (property == "LidClosed") return sd_bus_message_append(reply, "b", static_cast<int>(state_.lidClosed));
    if (property == "IdleHint") return sd_bus_message_append(reply, "b", 0);
    if (property == "Docked") return sd_bus_message_append(reply, "b", static_cast<int>(state_.docked));
    if (property == "HandleLidSwitch") return sd_bus_message_append(reply, "s", state_.handleLidSwitch.c_str());
    if (property == "HandleLidSwitchExternalPower")
        return sd_bus_message_append(reply, "s", state_.handleLidSwitchExternalPower.c_str());
    if (property == "HandleLidSwitchDocked")
        return sd_bus_message_append(reply, "s", state_.handleLidSwitchDocked.c_str());
    if (property == "ActiveProfile") return sd_bus_message_append(reply, "s", state_.activeProfile.c_str());
    return -ENOENT;
}

// logind sends true before going to sleep and false after waking, so a whole cycle takes two
// calls.
void FakeLogind::prepareForSleep(bool starting) {
    service_.run([&](sd_bus* bus) {
        sd_bus_emit_signal(bus, Logind::managerPath, Logind::managerInterface, "PrepareForSleep", "b",
                           static_cast<int>(starting));
    });
}

void FakeLogind::prepareForShutdown(bool starting) {
    service_.run([&](sd_bus* bus) {
        sd_bus_emit_signal(bus, Logind::managerPath, Logind::managerInterface, "PrepareForShutdown", "b",
                           static_cast<int>(starting));
    });
}

void FakeLogind::sessionNew(const std::string& id, const std::string& sessionClass, const std::string& type) {
    service_.run([&](sd_bus* bus) {
        // An object path escapes a leading digit as _3 and the digit, its ASCII code in hex: id
        // "2" gives _32 and "12" gives _312. Ids should therefore begin with a digit.
        auto session =
            std::make_unique<Session>(Session{id, sessionClass, type, "/org/freedesktop/login1/session/_3" + id});
        // The object exists before SessionNew is sent, so a client can read Class and Type as soon
        // as it hears the signal.
        sd_bus_add_object_vtable(bus, &session->slot, session->path.c_str(), Logind::sessionInterface, sessionVtable,
                                 this);
        // Copied because session is null after the move into the map.
        const std::string path = session->path;
        sessions_[id] = std::move(session);
        sd_bus_emit_signal(bus, Logind::managerPath, Logind::managerInterface, "SessionNew", "so", id.c_str(),
                           path.c_str());
    });
}

void FakeLogind::sessionRemoved(const std::string& id) {
    service_.run([&](sd_bus* bus) {
        auto found = sessions_.find(id);
        // An unknown id changes nothing and sends no signal.
        if (found == sessions_.end()) return;
        const std::string path = found->second->path;
        // Releasing the slot takes the object off the bus before the signal. The path was copied
        // above because erase destroys the session.
        sd_bus_slot_unref(found->second->slot);
        sessions_.erase(found);
        sd_bus_emit_signal(bus, Logind::managerPath, Logind::managerInterface, "SessionRemoved", "so", id.c_str(),
                           path.c_str());
    });
}

// The signal carries the value that sd-bus fetches through property() at this moment, so change
// the state first, and not from inside withState, whose mutex property() needs. Of the manager's
// properties, only LidClosed and IdleHint are flagged as announcing changes; for another one
// sd-bus reports an error and this throws.
void FakeLogind::propertiesChanged(const std::string& property) {
    service_.run([&](sd_bus* bus) {
        if (sd_bus_emit_properties_changed(bus, Logind::managerPath, Logind::managerInterface, property.c_str(),
                                           nullptr) < 0)
            throw std::runtime_error("fake logind: cannot announce " + property);
    });
}

} // namespace lumivale::testing
