#include "LumivaleController/AgentEventAdmission.h"

namespace lumivale {

AgentEventAdmission::Verdict AgentEventAdmission::admit(AgentEventKind kind, const std::string& key, Date now,
                                                        bool knownSession) {
    const bool ends = kind == AgentEventKind::idle || kind == AgentEventKind::ended;
    if (ends && knownSession) return {.admitted = true};
    Verdict verdict = counted(kind, key, now.secondsSince1970);
    if (!verdict.admitted) return verdict;
    if (waiting_ >= waitingLimit) {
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

AgentEventAdmission::Verdict AgentEventAdmission::counted(AgentEventKind kind, const std::string& key, double now) {
    if (kind == AgentEventKind::idle || kind == AgentEventKind::ended) return {.admitted = true};

    // The global window counts admitted events only: a renewed one is stored once an event passes.
    const FixedWindow global = FixedWindow::at(global_, now, window);
    if (global.count >= globalLimit) {
        if (global.count > globalLimit) return {};
        global_ = FixedWindow{global.opened, global.count + 1}; // its line once per window
        return {.line = Verdict::Line::globalLimit};
    }

    if (!keys_.contains(key) && keys_.size() >= keyCapacity) {
        std::erase_if(keys_, [&](const auto& entry) { return entry.second.hasRunOut(now, window); });
        if (keys_.size() >= keyCapacity) return {};
    }
    // A key's window counts every attempt, refused ones too.
    const auto found = keys_.find(key);
    FixedWindow keyWindow =
        FixedWindow::at(found == keys_.end() ? std::nullopt : std::optional(found->second), now, window);
    keyWindow.count += 1;
    keys_.insert_or_assign(key, keyWindow);
    if (keyWindow.count == keyLimit + 1) return {.line = Verdict::Line::keyLimit};
    if (keyWindow.count > keyLimit + 1) return {};

    global_ = FixedWindow{global.opened, global.count + 1};
    return {.admitted = true};
}

} // namespace lumivale
