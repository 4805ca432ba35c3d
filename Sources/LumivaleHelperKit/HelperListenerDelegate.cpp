#include "LumivaleHelperKit/HelperListenerDelegate.h"

#include "LumivaleHelperKit/HelperLog.h"
#include "LumivaleHelperKit/HelperRequestExport.h"
#include "LumivaleHelperKit/HelperXPCHandler.h"
#include "LumivaleHelperKit/SystemClocks.h"

namespace lumivale {

HelperListenerDelegate::HelperListenerDelegate(std::string requirement, HelperService& service,
                                               timers::EventLoop& mainLoop, timers::EventLoop& connectionLoop,
                                               std::shared_ptr<LogSink> logSink)
    : requirement_(std::move(requirement)), service_(service), mainLoop_(mainLoop), connectionLoop_(connectionLoop),
      log_(HelperLog::subsystem(), std::string(HelperLog::xpcCategory), std::move(logSink)) {}

bool HelperListenerDelegate::shouldAcceptNewConnection(const std::shared_ptr<xpc::XPCServerConnection>& connection) {
    connection->setCodeSigningRequirement(requirement_);
    const std::int32_t pid = connection->processIdentifier();
    auto peer = std::make_shared<HelperPeer>(HelperPeer{.pid = pid, .uid = connection->peer().uid});
    auto handler = std::make_shared<HelperXPCHandler>(service_, std::move(peer), mainLoop_, connectionLoop_);
    connection->setExportedObject(std::make_shared<HelperRequestExport>(std::move(handler), pid, log_));
    connection->setInvalidationHandler([log = log_, pid] { log.info("Connection from pid {} invalidated", pid); });
    connection->setInterruptionHandler([log = log_, pid] { log.info("Connection from pid {} interrupted", pid); });
    log_.info("Accepted connection from pid {} (uid {})", pid, connection->peer().uid);
    // The transport checks the peer against the requirement here and closes it when it fails.
    connection->resume();
    return true;
}

void HelperListenerDelegate::logConnectionProblem(std::string_view line) {
    const auto passed = problemLines_.pass(bootTimeNow().seconds);
    if (!passed) return;
    if (passed->leftOut == 0) log_.error("{}", line);
    else log_.error("{} ({} connection problem line(s) held back before this one)", line, passed->leftOut);
}

} // namespace lumivale
