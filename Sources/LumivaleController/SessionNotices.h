// The notifications of a keep-awake session: a start from outside the popover, a start by a coding
// agent's hook, the first warning of each kind in a session, and an end the user did not ask for.
// Each is posted only while the settings allow notifications; the texts come in the application's
// language.
#pragma once

#include "LumivaleController/L10n/Localizer.h"
#include "LumivaleController/Ports/Notifier.h"
#include "LumivaleCore/AgentEvent.h"
#include "LumivaleCore/SessionEndReason.h"
#include "LumivaleCore/SessionWarning.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace lumivale {

class SessionNotices {
public:
    SessionNotices(std::shared_ptr<Notifier> notifier, Localizer text);

    // A new session: every kind of warning may be told once more.
    void sessionStarted() { toldWarnings_.clear(); }

    // `allowed` is whether the settings allow notifications at the moment.
    void startedBy(const std::string& starter, bool allowed);
    void startedByHook(const AgentEvent& event, bool allowed);
    // The session's current warnings: each kind is told once per session; while notifications are
    // off a kind is not counted as told.
    void warnings(const std::vector<SessionWarning>& warnings, bool allowed);
    // The user's own stop and the automatic mode's idle end are not told.
    void ended(const SessionEndReason& reason, bool allowed);

private:
    std::shared_ptr<Notifier> notifier_;
    Localizer text_;
    std::set<std::string> toldWarnings_;
};

} // namespace lumivale
