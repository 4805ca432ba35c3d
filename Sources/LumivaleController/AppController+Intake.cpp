// The controller's intake of coding-agent events. The events come from other processes and are
// not trusted: every bound here keeps a runaway or hostile sender from flooding the log, the book
// or the evaluation loop.
#include "LumivaleController/AppController.h"

#include "LumivaleController/Presentation/LastPathComponent.h"
#include "LumivaleIntegrations/AgentIntegration.h"
#include "LumivaleIntegrations/DisplayText.h"
#include "Platform/UnicodeText/UnicodeText.h"

#include <algorithm>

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
    const bool ends = event.kind == AgentEventKind::idle || event.kind == AgentEventKind::ended;
    std::string id = event.agent + "/" + event.sessionID;
    const auto waiting = waitingSessions_.find(id);
    if (ends && waiting != waitingSessions_.end() && waiting->second.end) {
        // The session's last waiting event is an end too: the newer end takes its place, as
        // applying both in order would leave the session where the newer one leaves it.
        *waiting->second.end = std::move(event);
        co_return;
    }
    const auto& sessions = agentBook_.sessions();
    const bool knownSession = waiting != waitingSessions_.end() ||
                              std::any_of(sessions.begin(), sessions.end(), [&](const AgentActivity& session) {
                                  return session.agent == event.agent && session.sessionID == event.sessionID;
                              });
    const std::string key = isKnownAgent(event.agent) ? event.agent : "*";
    const auto verdict = admission_.admit(event.kind, key, clock_(), knownSession);
    logRefusal(verdict, key);
    if (!verdict.admitted) co_return;
    auto slot = std::make_shared<AgentEvent>(std::move(event));
    auto& entry = waitingSessions_[id];
    ++entry.events;
    entry.end = ends ? slot : nullptr;
    auto task = serialized([this, slot, id = std::move(id), takesRoom = verdict.takesRoom]() -> async::Task<> {
        if (takesRoom) admission_.started();
        if (const auto found = waitingSessions_.find(id); found != waitingSessions_.end()) {
            if (found->second.end == slot) found->second.end.reset();
            if (--found->second.events == 0) waitingSessions_.erase(found);
        }
        co_await performIngest(*slot);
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

void AppController::logEvent(const AgentEvent& event, const std::string& key, Date now) {
    // Bounded per admission key, like the events themselves.
    auto throttle = eventLines_.find(key);
    if (throttle == eventLines_.end()) {
        if (eventLines_.size() >= agentRateKeyLimit) eventLines_.clear();
        throttle = eventLines_.emplace(key, LineThrottle(agentEventLineLimit, agentEventWindow)).first;
    }
    const auto line = throttle->second.pass(now.secondsSince1970);
    if (!line) return;
    const std::string folder = event.cwd ? lastPathComponent(*event.cwd) : "-";
    if (event.kind == AgentEventKind::heartbeat)
        logger_.info("Agent event {} {} session {} cwd {}{}", event.agent, rawValue(event.kind), event.sessionID,
                     folder, line->note());
    else
        logger_.notice("Agent event {} {} session {} cwd {}{}", event.agent, rawValue(event.kind), event.sessionID,
                       folder, line->note());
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
            if (const auto line = fullBookLines_.pass(now.secondsSince1970))
                logger_.error("Agent event dropped: {} sessions are working{}", agentSessionLimit, line->note());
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

    logEvent(event, known ? event.agent : "*", now);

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
