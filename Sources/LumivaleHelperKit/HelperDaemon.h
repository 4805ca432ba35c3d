// The helper daemon's process shell on sd-event. main() builds the client requirement, answers
// --check, builds the power control and the one HelperService with the daemon's policy, resets the
// power state, refuses to serve (exit 78) with a bad configuration, and otherwise runs:
//
// - the main loop (this thread): the tick timer on CLOCK_BOOTTIME, 0.01 s after the service's next
//   deadline and at most 30.01 s ahead; power events (a power or lid change brings the tick within
//   0.5 s, a wake drops a pending forced sleep, a logout, restart or shutdown suppresses forced
//   sleep); SIGTERM and SIGINT, blocked and read through the loop; and every request that needs
//   the service, the users' requests served in turn (HelperRequestQueue);
// - the connection thread: the listener and its connections, which answer the protocol version
//   at once and hand every other request to the main loop.
//
// Why two threads: the main loop blocks in its calls to the machine (logind over the system bus,
// also while it handles SIGTERM; sysfs; the pauses of the setting's verification). The connection
// thread guarantees that accepting, reading, the protocol version and sending replies never wait
// for those calls, and that what a client can make the main loop wait for stays bounded: each
// connection has a few requests in flight at most, the connections are capped, and the main loop
// runs its tick, power events and signals before any request work pending at the same time, and
// one user's requests, however many, never stand ahead of another user's.
//
// On SIGTERM or SIGINT it stops accepting connections, drops every lease and exits 0; the sleep
// setting is cleared, unless leases held it and the service manager's descriptor store carries it
// to the next helper process (see HelperService::shutdown).
#pragma once

#include "LumivaleCore/HelperPolicy.h"
#include "LumivaleHelperKit/HelperListenerDelegate.h"
#include "LumivaleHelperKit/HelperService.h"
#include "LumivaleHelperKit/SdEventLoop.h"
#include "LumivaleHelperKit/TickScheduler.h"
#include "Platform/CodeSigning/PeerVerifier.h"
#include "Platform/PowerManagement/PowerEventSource.h"
#include "Platform/SystemLog/Logger.h"
#include "Platform/XPC/XPCListener.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace lumivale {

class HelperDaemon {
public:
    // The daemon's safety values, HelperPolicy::daemonSettings.
    static HelperPolicy policy();

    // The whole program; returns the exit status. `out` takes the self-test and --help.
    // `underServiceManager`: started by systemd, which listens for its notifications ($NOTIFY_SOCKET,
    // read where the program starts) and keeps its descriptor store.
    static int main(const std::vector<std::string>& arguments, bool underServiceManager, std::ostream& out,
                    std::ostream& err);

    struct Environment {
        std::filesystem::path socketPath;
        std::shared_ptr<const codesign::PeerVerifier> verifier;
        std::unique_ptr<PowerEventSource> powerEvents; // null when none could be watched
        std::vector<std::string> unwatched;            // what is not observed, and why
        std::shared_ptr<LogSink> logSink;              // null: the system log
    };

    // `service` must outlive the daemon.
    HelperDaemon(HelperService& service, std::string requirement, Environment environment);
    ~HelperDaemon();
    HelperDaemon(const HelperDaemon&) = delete;
    HelperDaemon& operator=(const HelperDaemon&) = delete;

    // Arms the timer, watches power events and signals, and starts listening. Throws
    // xpc::XPCListenerError when the socket cannot be served, SdEventError when a source cannot
    // be added.
    void activate();
    // Serves until SIGTERM or SIGINT; returns the exit status.
    int run();

    // Re-arms the tick timer; with a bound, the next tick comes within that many seconds.
    void reschedule(std::optional<double> within = std::nullopt);
    void systemEvent(std::string_view name);
    void powerEvent(const PowerEvent& event);
    void handleTermination(int signal);

    const TickScheduler& scheduler() const { return scheduler_; }

private:
    static int timerFired(sd_event_source* source, uint64_t usec, void* userdata);
    static int signalReceived(sd_event_source* source, const struct signalfd_siginfo* info, void* userdata);

    void installTimer();
    void installPowerEvents();
    void installSignalHandlers();
    void startListener();
    void stopListener();

    HelperService& service_;
    Environment environment_;
    Logger log_;
    SdEventLoop mainLoop_;
    SdEventLoop connectionLoop_;
    HelperListenerDelegate listenerDelegate_;
    std::unique_ptr<xpc::XPCListener> listener_;
    std::thread connectionThread_;
    SdEventSourcePtr timer_;
    std::vector<SdEventSourcePtr> signalSources_;
    TickScheduler scheduler_;
};

} // namespace lumivale
