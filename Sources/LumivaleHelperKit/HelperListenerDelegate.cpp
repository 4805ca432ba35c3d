#include "LumivaleHelperKit/HelperListenerDelegate.h"

#include "LumivaleHelperKit/HelperLog.h"
#include "LumivaleHelperKit/HelperRequestExport.h"
#include "LumivaleHelperKit/HelperXPCHandler.h"
#include "LumivaleHelperKit/SystemClocks.h"

namespace lumivale {

HelperListenerDelegate::HelperListenerDelegate(std::string requirement, HelperService& service,
                                               timers::EventLoop& mainLoop, timers::EventLoop& connectionLoop,
                                               std::shared_ptr<LogSink> logSink, std::function<double()> clock)
    : requirement_(std::move(requirement)), service_(service), requests_(mainLoop), connectionLoop_(connectionLoop),
      log_(HelperLog::subsystem(), std::string(HelperLog::xpcCategory), logSink),
      connectionLines_(std::make_shared<ConnectionLines>(ConnectionLines{
          Logger(HelperLog::subsystem(), std::string(HelperLog::xpcCategory), logSink),
          clock ? std::move(clock) : [] { return bootTimeNow().seconds; }, PeerLineBudget("connection")})) {}

void HelperListenerDelegate::ConnectionLines::write(uid_t uid, LogLevel level, const std::string& line) {
    auto admission = budget.admit(uid, clock());
    for (const auto& summary : admission.summaries) log.info("{}", summary);
    if (!admission.write) return;
    if (level == LogLevel::error) log.error("{}", line);
    else log.info("{}", line);
}

bool HelperListenerDelegate::shouldAcceptNewConnection(const std::shared_ptr<xpc::XPCServerConnection>& connection) {
    connection->setCodeSigningRequirement(requirement_);
    const std::int32_t pid = connection->processIdentifier();
    const uid_t uid = connection->peer().uid;
    auto peer = std::make_shared<HelperPeer>(HelperPeer{.pid = pid, .uid = uid});
    auto handler = std::make_shared<HelperXPCHandler>(service_, std::move(peer), requests_, connectionLoop_);
    connection->setExportedObject(std::make_shared<HelperRequestExport>(
        std::move(handler), pid,
        [lines = connectionLines_, uid](const std::string& line) { lines->write(uid, LogLevel::error, line); }));
    connection->setDiagnostics([lines = connectionLines_, uid](std::string_view line) {
        lines->write(uid, LogLevel::error, std::string(line));
    });
    // The transport checks the peer against the requirement here; a peer that fails it is told so,
    // closed and reported through the diagnostics above, and nothing else is logged of it.
    connection->resume();
    if (!connection->isValid()) return true;
    // Set after the check, so that a refused connection logs no end of its own. Its end runs
    // later on this loop, never from inside resume().
    connection->setInvalidationHandler([lines = connectionLines_, pid, uid] {
        lines->write(uid, LogLevel::info, fmt::format("Connection from pid {} invalidated", pid));
    });
    connection->setInterruptionHandler([lines = connectionLines_, pid, uid] {
        lines->write(uid, LogLevel::info, fmt::format("Connection from pid {} interrupted", pid));
    });
    connectionLines_->write(uid, LogLevel::info, fmt::format("Accepted connection from pid {} (uid {})", pid, uid));
    return true;
}

void HelperListenerDelegate::logConnectionProblem(std::string_view line) {
    const auto passed = problemLines_.pass(bootTimeNow().seconds);
    if (!passed) return;
    if (passed->leftOut == 0) log_.error("{}", line);
    else log_.error("{} ({} connection problem line(s) held back before this one)", line, passed->leftOut);
}

} // namespace lumivale
