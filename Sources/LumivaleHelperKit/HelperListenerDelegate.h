// Configures every connection the helper's listener accepts: binds it to the client code-signing
// requirement (checked by the transport before any request is read; a peer that fails it is closed
// and logged), gives it a HelperPeer with a full request budget and a handler that serves the
// protocol, logs its end, and resumes it. Runs on the connection thread.
//
// A lost connection releases none of its leases: they end by their time-to-live.
#pragma once

#include "LumivaleCore/LineThrottle.h"
#include "LumivaleHelperKit/HelperService.h"
#include "Platform/SystemLog/LogSink.h"
#include "Platform/SystemLog/Logger.h"
#include "Platform/Timers/EventLoop.h"
#include "Platform/XPC/XPCServerConnection.h"

#include <memory>
#include <string>
#include <string_view>

namespace lumivale {

class HelperListenerDelegate {
public:
    // `service` and both loops must outlive the delegate and every connection it configures.
    HelperListenerDelegate(std::string requirement, HelperService& service, timers::EventLoop& mainLoop,
                           timers::EventLoop& connectionLoop, std::shared_ptr<LogSink> logSink = nullptr);

    // Always true: whether the peer may stay is the requirement's business.
    bool shouldAcceptNewConnection(const std::shared_ptr<xpc::XPCServerConnection>& connection);

    // For the transport's reports on connections (a refused peer, a broken packet). A few lines per
    // window; the rest are counted and the count is reported with the next line written.
    void logConnectionProblem(std::string_view line);

    const std::string& requirement() const { return requirement_; }

private:
    std::string requirement_;
    HelperService& service_;
    timers::EventLoop& mainLoop_;
    timers::EventLoop& connectionLoop_;
    Logger log_;
    LineThrottle problemLines_{20}; // connection thread only
};

} // namespace lumivale
