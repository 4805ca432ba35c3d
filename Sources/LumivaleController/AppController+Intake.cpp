// The controller's intake of coding-agent events. The events come from other processes and are
// not trusted: every bound here keeps a runaway or hostile sender from flooding the log, the book
// or the evaluation loop.
#include "LumivaleController/AppController.h"

#include "LumivaleController/Presentation/LastPathComponent.h"
#include "LumivaleIntegrations/AgentIntegration.h"
#include "LumivaleIntegrations/DisplayText.h"
#include "Platform/UnicodeText/UnicodeText.h"

namespace lumivale {

namespace {

std::set<std::string> ids(const std::vector<AgentActivity>& sessions) {
    std::set<std::string> result;
    for (const auto& session : sessions) result.insert(session.id());
    return result;
}

} // namespace

async::Task<> AppController::ingest(AgentEvent event) {
    // Admitted as the event arrives, so that a refused one costs no queued operation and a flood
    // cannot pile operations up behind a slow evaluation.
    const std::string key = isKnownAgent(event.agent) ? event.agent : "*";
    const auto verdict = admission_.admit(event.kind, key, clock_());
    logRefusal(verdict, key);
    if (!verdict.admitted) co_return;
    auto task = serialized([this, event = std::move(event)]() -> async::Task<> {
        admission_.started();
        co_await performIngest(event);
    });
    co_await task;
}

void AppController::logRefusal(const AgentEventAdmission::Verdict& verdict, const std::string& key) {
    constexpr auto window = static_cast<long>(agentEventWindow);
    switch (verdict.line) {
    case AgentEventAdmission::Verdict::Line::none:
        break;
    case AgentEventAdmission::Verdict::Line::globalLimit:
        logger_.error("Agents exceed {} events per {} s together; dropping", globalAgentEventLimit, window);
        break;
    case AgentEventAdmission::Verdict::Line::keyLimit:
        logger_.error("Agent {} exceeds {} events per {} s; dropping", key, agentEventLimit, window);
        break;
    case AgentEventAdmission::Verdict::Line::waitingLimit:
        logger_.error("Agent events arrive faster than they are handled: {} wait; dropping{}", waitingAgentEventLimit,
                      LineThrottle::Passed{verdict.leftOut}.note());
        break;
    }
}

bool AppController::isKnownAgent(std::string_view name) const {
    if (agentIntegrationFromRawValue(name)) return true;
    const auto key = unicode::lowercasedKey(name);
    for (const auto& process : settings_.autoModeProcesses)
        if (unicode::lowercasedKey(process) == key) return true;
    return false;
}

async::Task<> AppController::performIngest(AgentEvent event) {
    const Date now = clock_();

    // Agent-supplied text is sanitized before it is stored, shown or logged.
    if (event.cwd) {
        auto folder = DisplayText::sanitized(*event.cwd);
        if (folder.empty()) event.cwd.reset();
        else event.cwd = std::move(folder);
    }

    const double staleTimeout = validated_->agentStaleTimeout;
    const auto workingBefore = ids(agentBook_.active(now, staleTimeout));
    AgentActivityBook book = agentBook_;

    // Room for a new session: an idle one goes (the longest silent, the first of equals), a
    // working one never does.
    bool knownSession = false;
    for (const auto& session : book.sessions())
        if (session.agent == event.agent && session.sessionID == event.sessionID) knownSession = true;
    if (!knownSession && event.kind != AgentEventKind::ended && book.sessions().size() >= agentSessionLimit) {
        const AgentActivity* evict = nullptr;
        for (const auto& session : book.sessions())
            if (!workingBefore.contains(session.id()) && (!evict || session.lastEvent < evict->lastEvent))
                evict = &session;
        if (!evict) {
            logger_.error("Agent event dropped: {} sessions are working", agentSessionLimit);
            co_return;
        }
        book.apply(AgentEvent{.agent = evict->agent, .sessionID = evict->sessionID, .kind = AgentEventKind::ended},
                   now);
    }

    const bool wasHolding = session_.state.isHolding();
    book.apply(event, now);
    if (!(book.sessions() == agentBook_.sessions())) {
        agentBook_ = std::move(book);
        notify(Field::agentBook);
    }

    const bool known = isKnownAgent(event.agent);
    bool newlySeen = false;
    if (known && hookSeenAgents_.insert(event.agent).second) {
        newlySeen = true;
        notify(Field::hookSeenAgents);
    }
    const auto workingAfter = ids(agentBook_.active(now, staleTimeout));

    const std::string folder = event.cwd ? lastPathComponent(*event.cwd) : "-";
    if (event.kind == AgentEventKind::heartbeat)
        logger_.info("Agent event {} {} session {} cwd {}", event.agent, rawValue(event.kind), event.sessionID, folder);
    else
        logger_.notice("Agent event {} {} session {} cwd {}", event.agent, rawValue(event.kind), event.sessionID,
                       folder);

    // Called directly: a queued tick would wait for this very operation.
    if (known && (workingBefore != workingAfter || newlySeen)) co_await performTick();

    if (!wasHolding && session_.state.isHolding() && workingAfter.contains(event.agent + "/" + event.sessionID))
        noticeHookStart(event, now);
}

void AppController::noticeHookStart(const AgentEvent& event, Date now) {
    // A notice time in the future (the clock went back) also holds the next one off.
    if (lastHookStartNotice_ && now - *lastHookStartNotice_ < hookStartNoticeInterval) return;
    // Restarts the interval even when notifications are off.
    lastHookStartNotice_ = now;
    if (!settings_.notifyOnEnd) return;
    const auto integration = agentIntegrationFromRawValue(event.agent);
    const std::string name = integration ? std::string(displayName(*integration)) : event.agent;
    const std::string folder = event.cwd ? lastPathComponent(*event.cwd) : "";
    const auto body = folder.empty() ? text_.format("notify.started.hook", name)
                                     : text_.format("notify.started.hookIn", name, folder);
    notifier_->post("started.hook", text_.tr("notify.started.title"), body);
}

} // namespace lumivale
