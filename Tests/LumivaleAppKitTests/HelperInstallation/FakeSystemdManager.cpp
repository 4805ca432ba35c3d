/*
 * Answers systemd's manager interface on the bus at the given address. Each method arrives at one
 * handler, which reads the unit name, records the call and updates the scripted state under the
 * mutex, then replies and, for unit jobs, signals the end of the job. Tests change the same state
 * through withState while the service thread is running.
 */
#include "LumivaleAppKitTests/HelperInstallation/FakeSystemdManager.h"

#include <unistd.h>

#include <stdexcept>

namespace lumivale::testing {
namespace {

constexpr const char* managerPath = "/org/freedesktop/systemd1";
constexpr const char* managerInterface = "org.freedesktop.systemd1.Manager";

// sd-bus takes a plain function, so the object travels as userdata: it is the this pointer handed
// over when the table is registered.
int onCall(sd_bus_message* call, void* userdata, sd_bus_error* error) {
    return static_cast<FakeSystemdManager*>(userdata)->handle(call, error);
}

// Each entry gives the argument signature and then the reply signature, which the replies in
// handle have to match. sd-bus keeps a pointer to the table, so it needs static storage.
const sd_bus_vtable managerVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("GetUnitFileState", "s", "s", onCall, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("EnableUnitFiles", "asbb", "ba(sss)", onCall, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("DisableUnitFiles", "asb", "a(sss)", onCall, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("StartUnit", "ss", "o", onCall, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("StopUnit", "ss", "o", onCall, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("RestartUnit", "ss", "o", onCall, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Subscribe", "", "", onCall, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_SIGNAL("JobRemoved", "uoss", 0),
    SD_BUS_VTABLE_END,
};

} // namespace

FakeSystemdManager::FakeSystemdManager(const std::string& address) : service_(openFakeBus(address, "fake systemd")) {
    // The object is added before the name is claimed, so a client that finds the name also finds
    // the manager. The thread starts last, because an sd-bus connection must not be used from two
    // threads at once.
    if (sd_bus_add_object_vtable(service_.bus(), nullptr, managerPath, managerInterface, managerVtable, this) < 0 ||
        sd_bus_request_name(service_.bus(), "org.freedesktop.systemd1", 0) < 0)
        throw std::runtime_error("fake systemd: cannot serve the manager");
    service_.start();
}

FakeSystemdManager::~FakeSystemdManager() = default;

int FakeSystemdManager::handle(sd_bus_message* call, sd_bus_error* error) {
    const std::string member = sd_bus_message_get_member(call);
    std::string unit;
    if (member == "EnableUnitFiles" || member == "DisableUnitFiles") {
        char** units = nullptr;
        if (sd_bus_message_read_strv(call, &units) >= 0 && units) {
            if (units[0]) unit = units[0];
            // sd_bus_message_read_strv hands over ownership of both the strings and the array.
            // Only the first unit is kept, and an empty list leaves the name empty.
            for (char** each = units; *each; ++each) free(*each);
            free(units);
        }
    } else if (member != "Subscribe") {
        const char* name = nullptr;
        // The string read here belongs to the message, so it is copied. Later arguments, such as
        // the job mode, stay unread.
        if (sd_bus_message_read(call, "s", &name) >= 0) unit = name;
    }

    // Filled under the lock and used after it, so no reply is sent while it is held. The withState
    // calls further down lock the same non-recursive mutex and would deadlock inside the block.
    std::string refusal, result;
    std::uint32_t job = 0;
    {
        std::lock_guard lock{mutex_};
        state_.calls.push_back(member + (unit.empty() ? "" : " " + unit));
        // An injected error takes precedence over the one for an absent unit file, and a refused
        // call changes no unit file state.
        if (auto found = state_.errors.find(member); found != state_.errors.end()) refusal = found->second;
        else if (member == "GetUnitFileState" && state_.unitFileState.empty())
            refusal = "org.freedesktop.DBus.Error.FileNotFound";
        if (refusal.empty()) {
            if (member == "EnableUnitFiles") state_.unitFileState = "enabled";
            if (member == "DisableUnitFiles") state_.unitFileState = "disabled";
        }
        result = state_.jobResult;
        // Every call uses up a number, not just jobs: on a new fake, EnableUnitFiles takes 1,
        // Subscribe 2, and the StartUnit after them gets job/3.
        job = nextJob_++;
    }
    // Copies both strings and returns a negative code, which sd-bus turns into an error reply.
    if (!refusal.empty()) return sd_bus_error_set(error, refusal.c_str(), ("refused by the fake: " + member).c_str());

    if (member == "GetUnitFileState") {
        std::string state = withState([](State& s) { return s.unitFileState; });
        return sd_bus_reply_method_return(call, "s", state.c_str());
    }
    // The array is given by its length, here 0, so no triples follow.
    if (member == "EnableUnitFiles") return sd_bus_reply_method_return(call, "ba(sss)", 1, 0);
    if (member == "DisableUnitFiles") return sd_bus_reply_method_return(call, "a(sss)", 0);
    if (member == "Subscribe") return sd_bus_reply_method_return(call, "");
    const std::string path = "/org/freedesktop/systemd1/job/" + std::to_string(job);
    // The reply goes out before the signal, so the client knows its job's path when JobRemoved
    // arrives.
    int r = sd_bus_reply_method_return(call, "o", path.c_str());
    if (r < 0 || !withState([](State& s) { return s.jobsFinish; })) return r;
    return sd_bus_emit_signal(service_.bus(), managerPath, managerInterface, "JobRemoved", "uoss", job, path.c_str(),
                              unit.c_str(), result.c_str());
}

} // namespace lumivale::testing
