#include "LumivaleController/AgentEventAdmission.h"

#include <set>

namespace lumivale {

namespace {

bool isEnd(AgentEventKind kind) { return kind == AgentEventKind::idle || kind == AgentEventKind::ended; }

} // namespace

AgentEventAdmission::Verdict AgentEventAdmission::admit(const Arrival& arrival, Date now, const AgentActivityBook& book,
                                                        bool endsWaiting) {
    const bool ends = isEnd(arrival.kind);
    if (ends && arrival.knownSession) return {.admitted = true};
    Verdict verdict = counted(arrival, now.secondsSince1970, book);
    if (!verdict.admitted) return verdict;
    if (waiting_ >= waitingLimit) {
        if (!ends && endsWaiting) {
            ++waiting_; // until the caller drops the end whose room this one takes
            verdict.takesRoom = true;
            verdict.evicts = true;
            return verdict;
        }
        const auto line = waitingLines_.pass(now.secondsSince1970);
        if (!line) return {};
        return {.admitted = false, .line = Verdict::Line::waitingLimit, .leftOut = line->leftOut};
    }
    ++waiting_;
    verdict.takesRoom = true;
    return verdict;
}

void AgentEventAdmission::started() {
    if (waiting_ > 0) --waiting_;
}

AgentEventAdmission::Verdict AgentEventAdmission::counted(const Arrival& arrival, double now,
                                                          const AgentActivityBook& book) {
    if (isEnd(arrival.kind)) return {.admitted = true};

    // The global window counts admitted events only: a renewed one is stored once an event passes.
    const FixedWindow global = FixedWindow::at(global_, now, window);
    if (global.count >= globalLimit) {
        if (global.count > globalLimit) return {};
        global_ = FixedWindow{global.opened, global.count + 1}; // its line once per window
        return {.line = Verdict::Line::globalLimit};
    }

    // Windows count every attempt, refused ones too. A booked session with a window of its own
    // is not counted in its agent's.
    if (!(arrival.booked && arrival.session)) {
        if (!keys_.contains(arrival.key) && keys_.size() >= keyCapacity) {
            std::erase_if(keys_, [&](const auto& entry) { return entry.second.hasRunOut(now, window); });
            if (keys_.size() >= keyCapacity) return {};
        }
        const auto found = keys_.find(arrival.key);
        FixedWindow keyWindow =
            FixedWindow::at(found == keys_.end() ? std::nullopt : std::optional(found->second), now, window);
        keyWindow.count += 1;
        keys_.insert_or_assign(arrival.key, keyWindow);
        if (keyWindow.count == keyLimit + 1) return {.line = Verdict::Line::keyLimit};
        if (keyWindow.count > keyLimit + 1) return {};
    }
    // A new session without room for its window is bounded by its agent's window alone: the book
    // holds at most as many sessions as the table holds windows, so a booked one always has room.
    if (arrival.session) {
        if (FixedWindow* sessionWindow = this->sessionWindow(*arrival.session, now, book)) {
            sessionWindow->count += 1;
            if (sessionWindow->count == keyLimit + 1) {
                // One line per window for all sessions together.
                const auto line = sessionLines_.pass(now);
                if (!line) return {};
                return {.line = Verdict::Line::sessionLimit, .leftOut = line->leftOut};
            }
            if (sessionWindow->count > keyLimit + 1) return {};
        }
    }

    global_ = FixedWindow{global.opened, global.count + 1};
    return {.admitted = true};
}

FixedWindow* AgentEventAdmission::sessionWindow(const std::string& session, double now, const AgentActivityBook& book) {
    auto found = sessions_.find(session);
    if (found == sessions_.end()) {
        if (sessions_.size() >= sessionCapacity) {
            std::set<std::string> booked;
            for (const auto& each : book.sessions()) booked.insert(each.id());
            std::erase_if(sessions_, [&](const auto& entry) {
                return entry.second.hasRunOut(now, window) || !booked.contains(entry.first);
            });
            if (sessions_.size() >= sessionCapacity) return nullptr;
        }
        found = sessions_.emplace(session, FixedWindow{now, 0}).first;
    }
    found->second = FixedWindow::at(found->second, now, window);
    return &found->second;
}

} // namespace lumivale
