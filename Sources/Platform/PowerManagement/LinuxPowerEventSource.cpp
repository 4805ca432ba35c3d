/*
 * Turns kernel uevents, lid switch input and logind signals into PowerEvents for one callback on
 * an event loop. Construction opens the descriptors and the bus connection; start attaches watches
 * to them, and stop removes the watches but keeps what was opened. Watch callbacks end in served,
 * which first lets sd-bus run the signal handlers and then delivers the events gathered in
 * pending_. The handlers make no bus calls themselves: they leave session lookups to
 * processLogind. While the source is started, a timer retries a bus connection that failed or was
 * lost.
 */
#include "Platform/PowerManagement/LinuxPowerEventSource.h"

#include "Platform/PowerManagement/KernelEvents.h"
#include "Platform/PowerManagement/LidSwitchSysfs.h"
#include "Platform/PowerManagement/LogindManager.h"
#include "Platform/PowerManagement/SysfsFile.h"
#include "Platform/SystemError/ErrnoText.h"

#include <fcntl.h>
#include <linux/netlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace lumivale {

namespace {

namespace fs = std::filesystem;

// Graphical sessions of real users; greeters and lock screens come and go without a logout.
bool isGraphicalUserSession(const std::string& sessionClass, const std::string& type) {
    return sessionClass == "user" && (type == "x11" || type == "wayland" || type == "mir");
}

// Adapts a member function to sd-bus's C callback. The userdata must be the source that registered
// the match, since it is cast back unchecked. Returning 0 also after an exception keeps one bad
// signal from being treated as a processing error of the connection.
template <auto Member> int dispatch(sd_bus_message* message, void* userdata, sd_bus_error*) {
    auto* source = static_cast<LinuxPowerEventSource*>(userdata);
    // Exceptions must not unwind through sd-bus; the signal is lost, so it is reported.
    try {
        (source->*Member)(message);
    } catch (const std::exception& error) {
        source->report(failedTo("handle", "a logind signal", error.what()));
    } catch (...) {
        source->report("Failed to handle a logind signal");
    }
    return 0;
}

const char* const managerSignalsRule = "type='signal',sender='org.freedesktop.login1',"
                                       "path='/org/freedesktop/login1',interface='org.freedesktop.login1.Manager'";
const char* const propertiesRule = "type='signal',sender='org.freedesktop.login1',path='/org/freedesktop/login1',"
                                   "interface='org.freedesktop.DBus.Properties',member='PropertiesChanged',"
                                   "arg0='org.freedesktop.login1.Manager'";
// This one comes from the bus daemon, not from logind, so it still arrives when logind has stopped
// or restarted.
const char* const ownerRule = "type='signal',sender='org.freedesktop.DBus',path='/org/freedesktop/DBus',"
                              "interface='org.freedesktop.DBus',member='NameOwnerChanged',"
                              "arg0='org.freedesktop.login1'";

// Manager properties whose change can change the lid readings.
constexpr std::array<std::string_view, 5> lidProperties{"LidClosed", "Docked", "HandleLidSwitch",
                                                        "HandleLidSwitchExternalPower", "HandleLidSwitchDocked"};

} // namespace

LinuxPowerEventSource::LinuxPowerEventSource(LinuxPowerEventSourceOptions options) : options_(std::move(options)) {
    if (options_.watchKernel) {
        openUevents();
        openLidSwitches();
    }
    // The result can be ignored: a failure leaves bus_ empty, and start then arms the reconnect
    // timer.
    connectLogind();
}

LinuxPowerEventSource::~LinuxPowerEventSource() { stop(); }

void LinuxPowerEventSource::start(timers::EventLoop& loop, Deliver deliver) {
    // Makes a second start replace the first, with its loop and callback, instead of adding
    // watches to it.
    stop();
    loop_ = &loop;
    deliver_ = std::move(deliver);
    try {
        if (uevents_)
            ueventWatch_ = timers::DescriptorWatch::readable(loop, uevents_.get(), [this] {
                drainUevents();
                served();
            });
        // The callback captures the descriptor number, not the list element, because
        // drainLidSwitch finds the element by that number and may erase it.
        for (auto& lidSwitch : lidSwitches_)
            lidSwitch.watch =
                timers::DescriptorWatch::readable(loop, lidSwitch.fd.get(), [this, fd = lidSwitch.fd.get()] {
                    drainLidSwitch(fd);
                    served();
                });
        if (bus_) watchBus();
        else armReconnect();
    } catch (...) {
        // A watch that cannot be set up undoes those already made, so a failed start leaves the
        // source stopped.
        stop();
        throw;
    }
}

// Clearing deliver_ also ends a delivery loop running in served, and clearing loop_ keeps watchBus
// and armReconnect from scheduling anything. The descriptors and bus_ stay open for a later start.
void LinuxPowerEventSource::stop() {
    serveQueued_.cancel();
    reconnect_.cancel();
    busWatch_.reset();
    for (auto& lidSwitch : lidSwitches_) lidSwitch.watch.reset();
    ueventWatch_.reset();
    deliver_ = nullptr;
    loop_ = nullptr;
}

void LinuxPowerEventSource::watchBus() {
    if (!loop_ || !bus_) return;
    const int busFd = sd_bus_get_fd(bus_.get());
    // sd-bus returns a negative errno here, so the sign is turned before the text is looked up.
    if (busFd < 0) {
        dropLogind("bus fd: " + errnoText(-busFd));
        return;
    }
    busWatch_ = timers::DescriptorWatch::readable(*loop_, busFd, [this] { served(); });
    // The blocking calls in connectLogind may already have pulled signals into sd-bus's own queue.
    // The descriptor does not become readable for those, so one immediate pass serves them.
    serveQueued_ = timers::ScheduledTimer(*loop_, 0, [this] { served(); });
}

// Does nothing while stopped; start arms the timer itself if there is no bus.
void LinuxPowerEventSource::armReconnect() {
    if (loop_)
        reconnect_ = timers::ScheduledTimer(*loop_, std::chrono::duration<double>(options_.reconnectInterval).count(),
                                            [this] { reconnect(); });
}

// Each failed attempt arms the next one, so retries go on at reconnectInterval until a connection
// is made or the source is stopped.
void LinuxPowerEventSource::reconnect() {
    reconnect_.cancel();
    if (bus_) return;
    if (connectLogind()) watchBus();
    else armReconnect();
}

void LinuxPowerEventSource::served() {
    processLogind();
    // The batch is taken out of pending_ before delivery, so an event added meanwhile waits for
    // the next pass instead of changing the list being walked. If a delivery stops the source, the
    // rest of the batch is dropped.
    for (const PowerEvent& event : std::exchange(pending_, {})) {
        if (!deliver_) return;            // stopped by an earlier delivery
        const Deliver deliver = deliver_; // a copy: the delivery may stop the source
        deliver(event);
    }
}

// A failure is noted in kernelProblems_ and not thrown: uevents_ stays empty, start skips its
// watch, and the other sources still work.
void LinuxPowerEventSource::openUevents() {
    UniqueFd socket{::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_KOBJECT_UEVENT)};
    if (!socket) {
        kernelProblems_.push_back("kernel uevents: socket: " + errnoText(errno));
        return;
    }
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = 1; // the kernel's own broadcasts, not udev's
    if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0) {
        kernelProblems_.push_back("kernel uevents: bind: " + errnoText(errno));
        return;
    }
    uevents_ = std::move(socket);
}

// A machine without a lid (a desktop, a virtual machine) has no switch to watch, which is no
// problem to report; logind's LidClosed changes are watched either way.
void LinuxPowerEventSource::openLidSwitches() {
    const fs::path classFolder = options_.root / "sys/class/input";
    for (const auto& name : SysfsFile::sortedEntries(classFolder)) {
        // The eventN entries share their names with the device nodes under dev/input; the switch
        // bitmap is found through their device folder.
        if (name.rfind("event", 0) != 0) continue;
        auto capabilities = SysfsFile::readText(classFolder / name / "device/capabilities/sw");
        if (!capabilities || !switchCapabilitiesIncludeLid(*capabilities)) continue;
        const fs::path device = options_.root / "dev/input" / name;
        // Non-blocking mode matters because drainLidSwitch reads until nothing is left and would
        // otherwise hang the loop.
        UniqueFd fd{::open(device.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
        if (!fd) {
            kernelProblems_.push_back("lid switch " + device.string() + ": " + errnoText(errno));
            continue;
        }
        lidSwitches_.push_back(LidSwitch{std::move(fd), {}});
    }
}

// Works on a local connection and moves it to bus_ only after the steps that can fail, so bus_ is
// either empty or fully set up. It returns true even when logind is not running, since the owner
// match will announce its start.
bool LinuxPowerEventSource::connectLogind() {
    BusFailure failure;
    SdBusPtr bus = openBus(options_.busAddress, options_.callTimeout, failure);
    if (!bus) {
        logindProblem_ = "logind: " + failure.description();
        return false;
    }
    struct Match {
        const char* rule;
        sd_bus_message_handler_t handler;
    };
    const std::array<Match, 3> matches{{
        {managerSignalsRule, &dispatch<&LinuxPowerEventSource::handleManagerSignal>},
        {propertiesRule, &dispatch<&LinuxPowerEventSource::handlePropertiesChanged>},
        {ownerRule, &dispatch<&LinuxPowerEventSource::handleNameOwnerChanged>},
    }};
    for (const auto& match : matches) {
        // A floating slot: the match lives as long as the connection.
        int r = sd_bus_add_match(bus.get(), nullptr, match.rule, match.handler, this);
        if (r < 0) {
            logindProblem_ = "logind: AddMatch: " + errnoText(-r);
            return false;
        }
    }
    // Matches first, then the owner: a logind restart in between is seen as NameOwnerChanged.
    SdBusError error;
    sd_bus_message* rawReply = nullptr;
    int r = sd_bus_call_method(bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                               "GetNameOwner", error.get(), &rawReply, "s", Logind::service);
    SdBusMessagePtr reply{rawReply};
    // A failed GetNameOwner is not a connection failure. The owner stays empty, and fromLogind
    // rejects signals until NameOwnerChanged names one.
    logindOwner_.clear();
    if (r >= 0) {
        const char* owner = nullptr;
        if (sd_bus_message_read(reply.get(), "s", &owner) >= 0 && owner) logindOwner_ = owner;
    }
    if (const int busFd = sd_bus_get_fd(bus.get()); busFd < 0) {
        logindProblem_ = "logind: bus fd: " + errnoText(-busFd);
        return false;
    }
    bus_ = std::move(bus);
    logindProblem_ = logindOwner_.empty() ? "logind: not running" : "";
    // Listed before any signal is processed, so that a removal queued meanwhile finds its session.
    refreshGraphicalSessions();
    return true;
}

// The watch goes before the connection, so the loop does not keep watching a descriptor that has
// been closed. Sessions are forgotten without a goingDown event, because losing the bus says
// nothing about a logout. The reconnect timer is armed only if the source is started.
void LinuxPowerEventSource::dropLogind(const std::string& reason) {
    if (!bus_) return;
    busWatch_.reset();
    serveQueued_.cancel();
    bus_.reset();
    logindOwner_.clear();
    graphicalSessions_.clear();
    sessionsToCheck_.clear();
    logindProblem_ = "logind: " + reason;
    armReconnect();
}

void LinuxPowerEventSource::report(const std::string& line) const {
    if (options_.diagnostics) options_.diagnostics(line);
    else std::fprintf(stderr, "%s\n", line.c_str());
}

// Kernel problems date from construction and stay, while the logind entry follows the current
// state and disappears once logind is reached.
std::vector<std::string> LinuxPowerEventSource::unwatched() const {
    std::vector<std::string> problems = kernelProblems_;
    if (!logindProblem_.empty()) problems.push_back(logindProblem_);
    return problems;
}

void LinuxPowerEventSource::add(PowerEvent event) {
    // Batteries report every few seconds; one such hint per origin and batch is all a reader
    // needs. Sleep, wake and shutdown events keep their number and order.
    const bool hint = event.kind == PowerEventKind::powerSourceChanged || event.kind == PowerEventKind::lidChanged;
    // Two uevents for BAT0 in one batch become one event, but one for BAT0 and one for AC stay
    // two, because the origin text differs.
    if (hint)
        for (const auto& existing : pending_)
            if (existing == event) return;
    pending_.push_back(std::move(event));
}

// Reads datagrams until the socket has none left, which shows as an error such as EAGAIN and ends
// the loop.
void LinuxPowerEventSource::drainUevents() {
    std::array<char, 8192> buffer{};
    for (;;) {
        sockaddr_nl sender{};
        iovec vector{buffer.data(), buffer.size()};
        msghdr header{};
        header.msg_name = &sender;
        header.msg_namelen = sizeof sender;
        header.msg_iov = &vector;
        header.msg_iovlen = 1;
        // recvmsg is used because it also fills in the sender's address, which the port check
        // below needs.
        ssize_t n = ::recvmsg(uevents_.get(), &header, MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR) continue;
            // ENOBUFS: the kernel dropped uevents; something changed, so say so.
            if (errno == ENOBUFS) add(PowerEvent{PowerEventKind::powerSourceChanged, "uevent overflow"});
            return;
        }
        // Only the kernel (port 0) speaks for the hardware.
        if (sender.nl_pid != 0) continue;
        if (auto event = powerEventFromUevent(std::string_view{buffer.data(), static_cast<std::size_t>(n)}))
            add(std::move(*event));
    }
}

// Reports that the switch changed, not its position, and reads until the device is empty. Several
// changes in one batch collapse into one event in add.
void LinuxPowerEventSource::drainLidSwitch(int fd) {
    std::array<input_event, 16> events{};
    for (;;) {
        ssize_t n = ::read(fd, events.data(), sizeof events);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // Other errors, EAGAIN among them, just mean there is nothing to read now, and the
            // device stays watched.
            if (n == 0 || errno == ENODEV) {
                // The device went away (an undocked keyboard with a switch): stop watching it.
                std::erase_if(lidSwitches_, [fd](const LidSwitch& owned) { return owned.fd.get() == fd; });
            }
            return;
        }
        // The kernel hands over whole events: with a 24-byte input_event, 72 bytes are 3 events.
        const std::size_t received = static_cast<std::size_t>(n) / sizeof(input_event);
        for (std::size_t i = 0; i < received; ++i)
            if (isLidSwitchEvent(events[i])) add(PowerEvent{PowerEventKind::lidChanged, "lid switch"});
    }
}

// Alternates between running queued signals and making the bus calls they asked for, until neither
// is left. The calls are made here, outside sd_bus_process, because they block for a reply and may
// queue further signals. The condition is tested again each round since the connection can be
// dropped.
void LinuxPowerEventSource::processLogind() {
    while (bus_) {
        int r = 0;
        // A positive result means something was processed and more may wait; 0 means the queue is
        // empty. The handlers do the work, so no message is asked for.
        while ((r = sd_bus_process(bus_.get(), nullptr)) > 0) {
        }
        if (r < 0) {
            dropLogind("connection lost: " + errnoText(-r));
            return;
        }
        // A full relist goes first because it clears the queued sessions and lists them anew,
        // which makes single checks pointless.
        if (relistSessions_) {
            relistSessions_ = false;
            refreshGraphicalSessions();
        } else if (sessionsToCheck_.empty()) {
            break;
        } else {
            auto sessions = std::exchange(sessionsToCheck_, {});
            for (const auto& [id, path] : sessions) checkSession(id, path);
        }
        // The calls above may have queued more signals.
    }
}

// Signals carry the sender's unique name, such as ":1.7", not the well-known one, so the
// comparison is with the owner recorded in logindOwner_. With no known owner, nothing passes.
bool LinuxPowerEventSource::fromLogind(sd_bus_message* message) const {
    const char* sender = sd_bus_message_get_sender(message);
    return sender && !logindOwner_.empty() && logindOwner_ == sender;
}

void LinuxPowerEventSource::handleManagerSignal(sd_bus_message* message) {
    if (!fromLogind(message)) return;
    const char* member = sd_bus_message_get_member(message);
    if (!member) return;
    const std::string_view name{member};
    if (name == "PrepareForSleep" || name == "PrepareForShutdown") {
        // sd-bus stores a D-Bus boolean in an int, so a bool would be too small for it.
        int starting = 0;
        if (sd_bus_message_read(message, "b", &starting) < 0) return;
        // The flag is true before the action and false after it: PrepareForSleep gives willSleep
        // and then didWake, and PrepareForShutdown with false means the shutdown was called off.
        PowerEventKind kind = name == "PrepareForSleep"
                                  ? (starting ? PowerEventKind::willSleep : PowerEventKind::didWake)
                                  : (starting ? PowerEventKind::goingDown : PowerEventKind::goingDownCancelled);
        add(PowerEvent{kind, std::string{name}});
    } else if (name == "SessionNew" || name == "SessionRemoved") {
        const char *id = nullptr, *path = nullptr;
        if (sd_bus_message_read(message, "so", &id, &path) < 0 || !id || !path) return;
        // A new session is only queued, as its class and type need bus calls. A removal counts as
        // goingDown only if the session was recorded as graphical; the end of a text login adds
        // nothing.
        if (name == "SessionNew") {
            sessionsToCheck_.emplace_back(id, path);
        } else if (graphicalSessions_.erase(id) > 0) {
            add(PowerEvent{PowerEventKind::goingDown, "SessionRemoved " + std::string{id}});
        }
    }
}

// Reads the body in its fixed order: interface name, changed properties with values, then names of
// invalidated ones. At most one lidChanged event results, named after the first lid property
// found.
void LinuxPowerEventSource::handlePropertiesChanged(sd_bus_message* message) {
    if (!fromLogind(message)) return;
    const char* interface = nullptr;
    if (sd_bus_message_read(message, "s", &interface) < 0 || !interface ||
        std::string_view{interface} != Logind::managerInterface)
        return;
    auto isLidProperty = [](std::string_view property) {
        for (auto name : lidProperties)
            if (property == name) return true;
        return false;
    };
    std::string changed;
    if (sd_bus_message_enter_container(message, 'a', "{sv}") < 0) return;
    while (sd_bus_message_enter_container(message, 'e', "sv") > 0) {
        const char* property = nullptr;
        // The value is skipped, since the event is only a hint, but it must be consumed before the
        // entry can be left.
        if (sd_bus_message_read(message, "s", &property) < 0 || sd_bus_message_skip(message, "v") < 0) return;
        if (property && changed.empty() && isLidProperty(property)) changed = property;
        if (sd_bus_message_exit_container(message) < 0) return;
    }
    if (sd_bus_message_exit_container(message) < 0) return;
    // Properties may be announced without a value, so the second list is searched when the first
    // held no lid property.
    if (changed.empty()) {
        if (sd_bus_message_enter_container(message, 'a', "s") < 0) return;
        const char* property = nullptr;
        while (sd_bus_message_read(message, "s", &property) > 0)
            if (property && changed.empty() && isLidProperty(property)) changed = property;
    }
    if (!changed.empty()) add(PowerEvent{PowerEventKind::lidChanged, "PropertiesChanged " + changed});
}

void LinuxPowerEventSource::handleNameOwnerChanged(sd_bus_message* message) {
    const char* sender = sd_bus_message_get_sender(message);
    if (!sender || std::string_view{sender} != "org.freedesktop.DBus") return;
    const char *name = nullptr, *oldOwner = nullptr, *newOwner = nullptr;
    if (sd_bus_message_read(message, "sss", &name, &oldOwner, &newOwner) < 0 || !name ||
        std::string_view{name} != Logind::service)
        return;
    // An empty new owner means logind has left the bus. Otherwise the new name replaces the old
    // one, so that signals from a restarted logind pass fromLogind.
    logindOwner_ = newOwner ? newOwner : "";
    // Cleared without goingDown events, because a logind restart is not a logout; the relist
    // requested below fills the set again.
    graphicalSessions_.clear();
    logindProblem_ = logindOwner_.empty() ? "logind: not running" : "";
    if (!logindOwner_.empty()) relistSessions_ = true;
}

// Rebuilds the set from ListSessions. Without a bus or an owner, or if the call fails, the set
// stays empty and no SessionRemoved counts as a logout.
void LinuxPowerEventSource::refreshGraphicalSessions() {
    graphicalSessions_.clear();
    sessionsToCheck_.clear();
    if (!bus_ || logindOwner_.empty()) return;
    SdBusError error;
    sd_bus_message* rawReply = nullptr;
    int r = sd_bus_call_method(bus_.get(), Logind::service, Logind::managerPath, Logind::managerInterface,
                               "ListSessions", error.get(), &rawReply, "");
    SdBusMessagePtr reply{rawReply};
    if (r < 0) return;
    if (sd_bus_message_enter_container(reply.get(), 'a', "(susso)") < 0) return;
    for (;;) {
        const char *id = nullptr, *user = nullptr, *seat = nullptr, *path = nullptr;
        std::uint32_t uid = 0;
        // The result is 0 at the end of the array and negative on a malformed entry; both end the
        // loop, and sessions read so far are still checked.
        if (sd_bus_message_read(reply.get(), "(susso)", &id, &uid, &user, &seat, &path) <= 0) break;
        if (id && path) sessionsToCheck_.emplace_back(id, path);
    }
    auto sessions = std::exchange(sessionsToCheck_, {});
    for (const auto& [id, path] : sessions) checkSession(id, path);
}

// Adds the session if it is a graphical one of a user. A property that cannot be read becomes an
// empty string, which matches no class or type, so a session that has already gone is left out.
void LinuxPowerEventSource::checkSession(const std::string& id, const std::string& path) {
    if (!bus_) return;
    auto property = [&](const char* name) -> std::string {
        SdBusError error;
        char* value = nullptr;
        if (sd_bus_get_property_string(bus_.get(), Logind::service, path.c_str(), Logind::sessionInterface, name,
                                       error.get(), &value) < 0)
            return {};
        std::string text{value ? value : ""};
        // sd-bus allocates the string for the caller, who has to free it once it is copied.
        std::free(value);
        return text;
    };
    if (isGraphicalUserSession(property("Class"), property("Type"))) graphicalSessions_.insert(id);
}

} // namespace lumivale
