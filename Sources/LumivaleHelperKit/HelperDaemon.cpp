#include "LumivaleHelperKit/HelperDaemon.h"
#include "Platform/SystemError/ErrnoText.h"

#include "LumivaleCore/Version.h"
#include "LumivaleHelperKit/HelperDaemonOptions.h"
#include "LumivaleHelperKit/HelperLog.h"
#include "LumivaleHelperKit/IOKitPowerAdapter.h"
#include "LumivaleHelperKit/SystemClocks.h"
#include "LumivaleXPC/HelperProtocol.h"
#include "LumivaleXPC/LumivaleCodeRequirement.h"
#include "LumivaleXPC/LumivaleSigningIdentities.h"
#include "LumivaleXPC/LumivaleXPCConstants.h"
#include "Platform/CodeSigning/CodeRequirement.h"
#include "Platform/CodeSigning/ExecutableIdentityVerifier.h"
#include "Platform/PowerManagement/LinuxPowerEventSource.h"
#include "Platform/PowerManagement/LinuxPowerManagement.h"
#include "Platform/PowerManagement/SimulatedMachine.h"
#include "Platform/PowerManagement/SimulatedPowerEventSource.h"
#include "Platform/PowerManagement/SimulatedPowerManagement.h"
#include "Platform/ServiceManager/SystemdDescriptorStore.h"
#include "Platform/XPC/MachServicePath.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sysexits.h>
#include <systemd/sd-daemon.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace lumivale {

namespace {

constexpr std::array<int, 2> terminationSignals{SIGTERM, SIGINT};
constexpr double systemEventBound = 0.5;         // seconds until the tick after a power or lid change
constexpr std::uint64_t timerAccuracy = 100'000; // µs of leeway: lets the kernel batch wake-ups
// The safety sources (tick, power events, termination signals) run before any request work that is
// pending at the same time; requests run in bounded batches between them.
constexpr std::int64_t safetyPriority = SD_EVENT_PRIORITY_IMPORTANT;
// Connections at once: the unit's descriptor limit (LimitNOFILE) leaves room for them and for
// descriptorReserve more. Under a lower limit the cap shrinks to fit. The listener shares the cap
// fairly between users, so one user holding it cannot keep root or anyone else out.
constexpr std::size_t maxConnections = 1024;
constexpr std::size_t descriptorReserve = 64;

std::size_t connectionLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return maxConnections;
    const auto available = static_cast<std::size_t>(limit.rlim_cur);
    return available > 2 * descriptorReserve ? std::min(maxConnections, available - descriptorReserve) : available / 2;
}

void prioritise(sd_event_source* source, std::string_view what) {
    if (const int r = sd_event_source_set_priority(source, safetyPriority); r < 0)
        throw SdEventError::fromResult("sd_event_source_set_priority (" + std::string(what) + ")", r);
}

bool isValidRequirement(const std::string& text) {
    try {
        codesign::CodeRequirement::parse(text);
        return true;
    } catch (const codesign::CodeRequirementError&) {
        return false;
    }
}

// Blocked in every thread, so that only the main loop's signal sources receive them.
void blockTerminationSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    for (int signal : terminationSignals) sigaddset(&signals, signal);
    if (const int error = pthread_sigmask(SIG_BLOCK, &signals, nullptr); error != 0)
        throw SdEventError(std::string("pthread_sigmask: ") + errnoText(error));
}

codesign::SigningIdentities clientIdentities(const HelperDaemonOptions& options) {
    codesign::SigningIdentities identities = LumivaleSigningIdentities::installed();
    for (const auto& [identifier, path] : options.clientExecutables) identities.executables[identifier] = path;
    // A simulated machine runs unprivileged: this user's own executables carry the anchor.
    if (options.simulatedMachine) identities.trustedOwner = ::geteuid();
    return identities;
}

struct PowerEvents {
    std::unique_ptr<PowerEventSource> source;
    std::vector<std::string> unwatched;
};

PowerEvents watchPowerEvents(const HelperDaemonOptions& options) {
    PowerEvents events;
    try {
        if (options.simulatedMachine) {
            events.source = std::make_unique<SimulatedPowerEventSource>(SimulatedMachine(*options.simulatedMachine));
        } else {
            auto logind = std::make_unique<LinuxPowerEventSource>();
            events.unwatched = logind->unwatched();
            events.source = std::move(logind);
        }
    } catch (const std::exception& error) {
        events.unwatched.push_back(std::string("power events: ") + error.what());
    }
    return events;
}

} // namespace

HelperPolicy HelperDaemon::policy() {
    static_assert(HelperPolicy::daemonSettings.emergencyFloorPercent ==
                  LumivaleXPCConstants::defaultEmergencyFloorPercent);
    return HelperPolicy(HelperPolicy::daemonSettings);
}

int HelperDaemon::main(const std::vector<std::string>& arguments, bool underServiceManager, std::ostream& out,
                       std::ostream& err) {
    const auto parsed = parseHelperDaemonArguments(arguments);
    if (const auto* usage = std::get_if<HelperDaemonUsageError>(&parsed)) {
        err << "LumivaleHelper: " << usage->message << "\n\n" << helperDaemonUsage();
        return EX_CONFIG;
    }
    const auto& options = std::get<HelperDaemonOptions>(parsed);
    if (options.help) {
        out << helperDaemonUsage();
        return EXIT_SUCCESS;
    }

    const Logger log(HelperLog::subsystem(), std::string(HelperLog::daemonCategory));
    try {
        const std::string requirement =
            LumivaleCodeRequirement::clientRequirement(false, LumivaleCodeRequirement::teamID());
        const bool requirementValid = isValidRequirement(requirement);

        std::unique_ptr<PowerManagement> machine;
        if (options.simulatedMachine) {
            std::error_code error;
            if (!std::filesystem::is_directory(*options.simulatedMachine, error)) {
                err << "LumivaleHelper: no simulated machine at " << options.simulatedMachine->string()
                    << " (make one with lumivale-simctl)\n";
                return EX_CONFIG;
            }
            machine = std::make_unique<SimulatedPowerManagement>(SimulatedMachine(*options.simulatedMachine));
        } else {
            LinuxPowerManagementOptions power;
            // Under a service manager the lock is kept in its descriptor store, so that a restart
            // of the helper never lets the machine sleep past the clients' holds.
            if (!options.check && underServiceManager)
                power.store = std::make_shared<SystemdDescriptorStore>(SystemdDescriptorStore::listenedDescriptors());
            power.logProblem = [&log](std::string_view problem) { log.error("{}", problem); };
            machine = std::make_unique<LinuxPowerManagement>(std::move(power));
        }
        IOKitPowerAdapter adapter(*machine);

        if (options.check) {
            out << "LumivaleHelper " << LumivaleCore::version << " protocol " << lumivaleHelperProtocolVersion << "\n"
                << "client requirement (" << (requirementValid ? "valid" : "INVALID") << "): " << requirement << "\n"
                << "snapshot: " << adapter.snapshot().description() << "\n";
            return requirementValid ? EXIT_SUCCESS : EX_CONFIG;
        }

        blockTerminationSignals();
        HelperService service(adapter, {.policy = policy()});
        // A simulated machine is meant to run unprivileged and its power changes succeed, so the
        // warning would be false there.
        if (!options.simulatedMachine && ::geteuid() != 0)
            log.error("Not running as root (euid {}); power changes will fail", ::geteuid());
        service.start();

        if (const auto problem =
                LumivaleCodeRequirement::releaseConfigurationProblem(false, LumivaleCodeRequirement::teamID())) {
            log.fault("{}; refusing to start the XPC listener", *problem);
            return EX_CONFIG;
        }
        if (!requirementValid) {
            log.fault("Invalid client code-signing requirement; refusing to start the XPC listener");
            return EX_CONFIG;
        }

        Environment environment;
        if (options.socketPath) environment.socketPath = *options.socketPath;
        else if (options.simulatedMachine) environment.socketPath = *options.simulatedMachine / "helper.sock";
        else environment.socketPath = xpc::machServiceSocketPath(LumivaleXPCConstants::machServiceName());
        // The installed programs live in the host's mount namespace, PID 1's; the helper's own is
        // private to it under its unit. A simulated machine's programs are where it was started.
        environment.verifier = std::make_shared<codesign::ExecutableIdentityVerifier>(
            clientIdentities(options), codesign::ExecutableIdentityVerifier::Host{
                                           .installationProcess = options.simulatedMachine ? ::getpid() : 1});
        auto events = watchPowerEvents(options);
        environment.powerEvents = std::move(events.source);
        environment.unwatched = std::move(events.unwatched);

        HelperDaemon daemon(service, requirement, std::move(environment));
        try {
            daemon.activate();
        } catch (const xpc::XPCListenerError& error) {
            log.fault("{}; cannot serve clients", error.what());
            service.shutdown();
            return EXIT_FAILURE;
        }
        log.notice("Listening on {} (dev={})", LumivaleXPCConstants::machServiceName(), false);
        sd_notify(0, "READY=1");
        return daemon.run();
    } catch (const std::exception& error) {
        log.fault("Helper failed: {}", error.what());
        return EXIT_FAILURE;
    }
}

HelperDaemon::HelperDaemon(HelperService& service, std::string requirement, Environment environment)
    : service_(service), environment_(std::move(environment)),
      log_(HelperLog::subsystem(), std::string(HelperLog::daemonCategory), environment_.logSink),
      mainLoop_([this](std::string_view line) { log_.error("{}", line); }),
      connectionLoop_([this](std::string_view line) { log_.error("{}", line); }),
      listenerDelegate_(std::move(requirement), service_, mainLoop_, connectionLoop_, environment_.logSink) {}

HelperDaemon::~HelperDaemon() {
    stopListener();
    listener_.reset();
    // Its watches and timers are the main loop's, which goes before the environment.
    environment_.powerEvents.reset();
    service_.setOnScheduleChange(nullptr);
}

void HelperDaemon::activate() {
    // Replies and the stop request go out before more requests are read.
    connectionLoop_.setPostedWorkPriority(safetyPriority);
    service_.setOnScheduleChange([this] { reschedule(); });
    installTimer();
    reschedule();
    installPowerEvents();
    installSignalHandlers();
    startListener();
}

int HelperDaemon::run() { return mainLoop_.run(); }

void HelperDaemon::installTimer() {
    sd_event_source* source = nullptr;
    if (const int r = sd_event_add_time(mainLoop_.get(), &source, CLOCK_BOOTTIME, 0, timerAccuracy,
                                        &HelperDaemon::timerFired, this);
        r < 0)
        throw SdEventError::fromResult("sd_event_add_time (tick timer)", r);
    timer_.reset(source);
    prioritise(source, "tick timer");
    // Armed by reschedule(), never before.
    sd_event_source_set_enabled(timer_.get(), SD_EVENT_OFF);
}

void HelperDaemon::reschedule(std::optional<double> within) {
    if (!timer_) return;
    const auto target = scheduler_.reschedule(bootTimeNow(), service_.now(), service_.nextDeadline(), within);
    if (!target) return;
    const auto usec = static_cast<std::uint64_t>(std::llround(std::max(target->seconds, 0.0) * 1e6));
    int r = sd_event_source_set_time(timer_.get(), usec);
    if (r >= 0) r = sd_event_source_set_enabled(timer_.get(), SD_EVENT_ONESHOT);
    if (r < 0) log_.error("{}", failedTo("arm", "the tick timer", -r));
}

int HelperDaemon::timerFired(sd_event_source*, uint64_t, void* userdata) {
    auto* daemon = static_cast<HelperDaemon*>(userdata);
    daemon->mainLoop_.guarded("The tick", [daemon] {
        daemon->scheduler_.fired();
        daemon->service_.tick();
        // Every tick re-arms through the service's schedule callback; this only keeps the timer
        // alive should a tick end without one.
        if (!daemon->scheduler_.armed) daemon->reschedule();
    });
    return 0;
}

void HelperDaemon::systemEvent(std::string_view name) {
    log_.debug("System event: {}", name);
    reschedule(systemEventBound);
}

void HelperDaemon::powerEvent(const PowerEvent& event) {
    switch (event.kind) {
    case PowerEventKind::powerSourceChanged:
        systemEvent("power source changed (" + event.name + ")");
        break;
    case PowerEventKind::lidChanged:
        systemEvent("lid changed (" + event.name + ")");
        break;
    // Nothing needs to allow a sleep here: the helper never vetoes one.
    case PowerEventKind::willSleep:
        log_.debug("System will sleep ({})", event.name);
        break;
    case PowerEventKind::didWake:
        service_.systemDidWake();
        systemEvent("system has powered on");
        break;
    case PowerEventKind::goingDown:
        service_.systemWillGoDown(event.name);
        break;
    case PowerEventKind::goingDownCancelled:
        service_.systemGoingDownCancelled();
        break;
    }
}

void HelperDaemon::installPowerEvents() {
    for (const auto& problem : environment_.unwatched)
        log_.error("Cannot observe {}; relying on periodic ticks", problem);
    if (!environment_.powerEvents) return;
    // On the main loop, where the safety stops run, not on the clients' connection loop; and
    // served ahead of the clients' requests posted there.
    mainLoop_.setWatchPriority(safetyPriority);
    try {
        environment_.powerEvents->start(mainLoop_, [this](const PowerEvent& event) { powerEvent(event); });
    } catch (const std::exception& error) {
        log_.error("{}; relying on periodic ticks", failedTo("watch", "power events", error.what()));
    }
}

void HelperDaemon::installSignalHandlers() {
    for (int signal : terminationSignals) {
        sd_event_source* source = nullptr;
        if (const int r = sd_event_add_signal(mainLoop_.get(), &source, signal, &HelperDaemon::signalReceived, this);
            r < 0)
            throw SdEventError::fromResult("sd_event_add_signal (signal " + std::to_string(signal) + ")", r);
        signalSources_.emplace_back(source);
        prioritise(source, "signal " + std::to_string(signal));
    }
}

int HelperDaemon::signalReceived(sd_event_source*, const struct signalfd_siginfo* info, void* userdata) {
    auto* daemon = static_cast<HelperDaemon*>(userdata);
    const int signal = static_cast<int>(info->ssi_signo);
    daemon->mainLoop_.guarded("Termination", [daemon, signal] { daemon->handleTermination(signal); });
    return 0;
}

void HelperDaemon::startListener() {
    listener_ = std::make_unique<xpc::XPCListener>(
        connectionLoop_, environment_.socketPath, environment_.verifier,
        [this](std::string_view line) { listenerDelegate_.logConnectionProblem(line); });
    listener_->setDelegate([this](const std::shared_ptr<xpc::XPCServerConnection>& connection) {
        return listenerDelegate_.shouldAcceptNewConnection(connection);
    });
    listener_->setConnectionLimit(connectionLimit());
    // Before the connection thread starts, so a socket that cannot be served fails start-up.
    listener_->resume();
    connectionThread_ = std::thread([this] {
        try {
            connectionLoop_.run();
        } catch (const std::exception& error) {
            // Without its connection loop the daemon cannot serve: end like a termination, with a
            // failure status so that the service manager starts it again.
            const std::string reason = error.what();
            mainLoop_.post([this, reason] {
                log_.fault("Connection loop failed: {}", reason);
                stopListener();
                timer_.reset();
                service_.shutdown();
                mainLoop_.exit(EXIT_FAILURE);
            });
        }
    });
}

void HelperDaemon::stopListener() {
    if (!connectionThread_.joinable()) return;
    connectionLoop_.post([this] {
        if (listener_) listener_->invalidate();
        connectionLoop_.exit(0);
    });
    connectionThread_.join();
}

void HelperDaemon::handleTermination(int signal) {
    log_.notice("Received signal {}; releasing all leases", signal);
    stopListener();
    timer_.reset();
    service_.shutdown();
    sd_notify(0, "STOPPING=1");
    mainLoop_.exit(EXIT_SUCCESS);
}

} // namespace lumivale
