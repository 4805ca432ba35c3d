// Configures every connection the helper's listener accepts: binds it to the client code-signing
// requirement (checked by the transport before any request is read; a peer that fails it is told
// so, closed, and logged once as refused), gives it a HelperPeer with a full request budget and a
// handler that serves the protocol, resumes it, and logs its acceptance and its end. Runs on the
// connection thread.
//
// Any local user can connect at will, so the lines about connections (and their malformed
// requests) are bounded per peer uid (PeerLineBudget); the service bounds the lines of the
// requests it serves by budgets of its own, and its own records (forced sleeps, emergencies, the
// sleep setting) have their own logger and never wait for any budget.
//
// A lost connection releases none of its leases: they end by their time-to-live.
#pragma once

#include "LumivaleCore/LineThrottle.h"
#include "LumivaleCore/PeerLineBudget.h"
#include "LumivaleHelperKit/HelperRequestQueue.h"
#include "LumivaleHelperKit/HelperService.h"
#include "Platform/SystemLog/LogSink.h"
#include "Platform/SystemLog/Logger.h"
#include "Platform/Timers/EventLoop.h"
#include "Platform/XPC/XPCServerConnection.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace lumivale {

class HelperListenerDelegate {
public:
    // `service` and both loops must outlive the delegate and every connection it configures.
    // `clock` gives seconds for the line budgets (the boot-time clock when absent).
    HelperListenerDelegate(std::string requirement, HelperService& service, timers::EventLoop& mainLoop,
                           timers::EventLoop& connectionLoop, std::shared_ptr<LogSink> logSink = nullptr,
                           std::function<double()> clock = nullptr);

    // Always true: whether the peer may stay is the requirement's business.
    bool shouldAcceptNewConnection(const std::shared_ptr<xpc::XPCServerConnection>& connection);

    // For the listener's own reports (its connection limit, its socket). A few lines per window;
    // the rest are counted and the count is reported with the next line written. A connection's
    // reports (a refused peer, a broken packet) go through its peer's budget instead.
    void logConnectionProblem(std::string_view line);

    // The lines of peers' connections, shared with the handlers of every connection.
    struct ConnectionLines {
        Logger log;
        std::function<double()> clock;
        PeerLineBudget budget; // connection thread only
        void write(uid_t uid, LogLevel level, const std::string& line);
    };

    const std::string& requirement() const { return requirement_; }

private:
    std::string requirement_;
    HelperService& service_;
    HelperRequestQueue requests_; // every connection's way to the main loop
    timers::EventLoop& connectionLoop_;
    Logger log_;
    LineThrottle problemLines_{20}; // connection thread only
    std::shared_ptr<ConnectionLines> connectionLines_;
};

} // namespace lumivale
