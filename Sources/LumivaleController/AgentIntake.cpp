/*
 * Carries an agent event from its arrival to its turn. `arrive` folds an end into the session's
 * waiting end, refuses the event, or returns a shared slot that the caller later hands to `turn`,
 * which gives up the slot's bookkeeping and yields the event, unless it was dropped meanwhile. The
 * per-session counts, the queue of unknown ends and the admission's waiting count describe the
 * same slots, so they change together in `release`, once per slot. Log lines are throttled
 * separately and have no effect on admission.
 */
#include "LumivaleController/AgentIntake.h"

#include "LumivaleController/Presentation/LastPathComponent.h"
#include "LumivaleIntegrations/AgentIntegration.h"
#include "Platform/UnicodeText/UnicodeText.h"

#include <algorithm>
#include <utility>

namespace lumivale {

AgentIntake::AgentIntake(Logger logger) : logger_(std::move(logger)) {}

// Integrations are looked up by the name as given, while watched processes match by lowercased
// key, so `Foo` is known when `foo` is watched.
bool AgentIntake::isKnownAgent(std::string_view name, const std::vector<std::string>& watchedProcesses) {
    if (agentIntegrationFromRawValue(name)) return true;
    const auto key = unicode::lowercasedKey(name);
    return std::any_of(watchedProcesses.begin(), watchedProcesses.end(),
                       [&](const std::string& process) { return unicode::lowercasedKey(process) == key; });
}

std::optional<AgentIntake::Waiting> AgentIntake::arrive(AgentEvent event, const AgentActivityBook& book,
                                                        bool knownAgent, Date now) {
    const bool ends = event.kind == AgentEventKind::idle || event.kind == AgentEventKind::ended;
    std::string id = event.agent + "/" + event.sessionID;
    const auto waiting = waitingSessions_.find(id);
    // Tested before admission, so a replacing end takes no further room and leaves the session's
    // count alone. After heartbeat, idle, ended, the idle's slot carries the ended event and the
    // count is 2. A heartbeat between the two ends clears `end`, and the second end then needs a
    // slot of its own.
    if (ends && waiting != waitingSessions_.end() && waiting->second.end) {
        // The session's last waiting event is an end too: the newer end takes its place, as
        // applying both in order would leave the session where the newer one leaves it.
        waiting->second.end->event = std::move(event);
        return std::nullopt;
    }
    const auto& sessions = book.sessions();
    const bool booked = std::any_of(sessions.begin(), sessions.end(), [&](const AgentActivity& session) {
        return session.agent == event.agent && session.sessionID == event.sessionID;
    });
    const AgentEventAdmission::Arrival arrival{
        .kind = event.kind,
        .key = knownAgent ? event.agent : "*",
        .session = knownAgent ? std::optional(id) : std::nullopt,
        .booked = booked,
        .knownSession = booked || waiting != waitingSessions_.end(),
    };
    const auto verdict = admission_.admit(arrival, now, book, !unknownEnds_.empty());
    logRefusal(verdict, arrival.key);
    if (!verdict.admitted) return std::nullopt;
    // This may erase the entry `waiting` points to, when the dropped end belongs to this very
    // session, so the iterator must not be used from here on. The entry is looked up or made
    // afresh below.
    if (verdict.evicts) dropOldestUnknownEnd();
    auto slot = std::make_shared<Slot>(Slot{.event = std::move(event), .session = id, .takesRoom = verdict.takesRoom});
    auto& entry = waitingSessions_[std::move(id)];
    ++entry.events;
    // A later event that is no end clears the pointer, or a newer end would be applied ahead of
    // that event.
    entry.end = ends ? slot : nullptr;
    if (ends && !arrival.knownSession) unknownEnds_.push_back(slot);
    return Waiting{std::move(slot)};
}

std::optional<AgentEvent> AgentIntake::turn(const Waiting& waiting) {
    Slot& slot = *waiting.slot;
    // A dropped slot was released already; a second release would give back its room twice.
    if (slot.waiting) release(slot);
    // The waiting ends turn in arrival order: the ones that had their turn leave the front.
    while (!unknownEnds_.empty() && !unknownEnds_.front()->waiting) unknownEnds_.pop_front();
    return std::move(slot.event);
}

void AgentIntake::release(Slot& slot) {
    slot.waiting = false;
    if (slot.takesRoom) admission_.started();
    if (const auto found = waitingSessions_.find(slot.session); found != waitingSessions_.end()) {
        // Compared by identity, as `end` may belong to a newer slot: with idle, heartbeat, ended
        // waiting, the idle's turn must leave the ended event replaceable.
        if (found->second.end.get() == &slot) found->second.end.reset();
        // Erasing at zero is what makes `hasWaitingEvents` false and the session unknown to
        // admission again, unless the book holds it.
        if (--found->second.events == 0) waitingSessions_.erase(found);
    }
}

void AgentIntake::dropOldestUnknownEnd() {
    while (!unknownEnds_.empty()) {
        // The local pointer keeps the slot alive while `release` resets the session's pointer to
        // it.
        const auto slot = std::move(unknownEnds_.front());
        unknownEnds_.pop_front();
        if (!slot->waiting) continue;
        // Its operation still comes, and then applies nothing.
        release(*slot);
        slot->event.reset();
        return;
    }
}

void AgentIntake::logRefusal(const AgentEventAdmission::Verdict& verdict, const std::string& key) {
    constexpr auto window = static_cast<long>(AgentEventAdmission::window);
    switch (verdict.line) {
    case AgentEventAdmission::Verdict::Line::none:
        break;
    case AgentEventAdmission::Verdict::Line::globalLimit:
        logger_.error("Agents exceed {} events per {} s together; dropping", AgentEventAdmission::globalLimit, window);
        break;
    case AgentEventAdmission::Verdict::Line::keyLimit: // told once per window: nothing left out to note
    case AgentEventAdmission::Verdict::Line::sessionLimit:
        logger_.error("Agent {} exceeds {} events per {} s; dropping{}", key, AgentEventAdmission::keyLimit, window,
                      LineThrottle::Passed{verdict.leftOut}.note());
        break;
    case AgentEventAdmission::Verdict::Line::waitingLimit:
        logger_.error("Agent events arrive faster than they are handled: {} wait; dropping{}",
                      AgentEventAdmission::waitingLimit, LineThrottle::Passed{verdict.leftOut}.note());
        break;
    }
}

void AgentIntake::logEvent(const AgentEvent& event, bool knownAgent, Date now) {
    // Bounded per admission key, like the events themselves.
    const std::string key = knownAgent ? event.agent : "*";
    auto throttle = eventLines_.find(key);
    if (throttle == eventLines_.end()) {
        // A 65th key empties the table first, which bounds it at 64 throttles; the price is that
        // every key starts counting lines anew.
        if (eventLines_.size() >= AgentEventAdmission::keyCapacity) eventLines_.clear();
        throttle = eventLines_.emplace(key, LineThrottle(eventLineLimit, AgentEventAdmission::window)).first;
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

void AgentIntake::logFullBook(Date now) {
    if (const auto line = fullBookLines_.pass(now.secondsSince1970))
        logger_.error("Agent event dropped: {} sessions are working{}", AgentActivityBook::capacity, line->note());
}

} // namespace lumivale
