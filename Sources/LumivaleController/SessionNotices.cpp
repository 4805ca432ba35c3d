#include "LumivaleController/SessionNotices.h"

#include "LumivaleController/Presentation/LastPathComponent.h"
#include "LumivaleIntegrations/AgentIntegration.h"

#include <utility>
#include <variant>

namespace lumivale {

SessionNotices::SessionNotices(std::shared_ptr<Notifier> notifier, Localizer text)
    : notifier_(std::move(notifier)), text_(std::move(text)) {}

void SessionNotices::startedBy(const std::string& starter, bool allowed) {
    if (!allowed) return;
    notifier_->post("started.external", text_.tr("notify.started.title"), text_.format("notify.started.by", starter));
}

void SessionNotices::startedByHook(const AgentEvent& event, bool allowed) {
    if (!allowed) return;
    const auto integration = agentIntegrationFromRawValue(event.agent);
    const std::string name = integration ? std::string(displayName(*integration)) : event.agent;
    const std::string folder = event.cwd ? lastPathComponent(*event.cwd) : "";
    const auto body = folder.empty() ? text_.format("notify.started.hook", name)
                                     : text_.format("notify.started.hookIn", name, folder);
    notifier_->post("started.hook", text_.tr("notify.started.title"), body);
}

void SessionNotices::warnings(const std::vector<SessionWarning>& warnings, bool allowed) {
    if (!allowed) return;
    for (const auto& warning : warnings) {
        const std::string kind{warning.id()};
        if (!toldWarnings_.insert(kind).second) continue;
        notifier_->post("warning." + kind, text_.tr("notify.warning.title"), text_.warning(warning));
    }
}

void SessionNotices::ended(const SessionEndReason& reason, bool allowed) {
    if (!allowed) return;
    if (std::holds_alternative<SessionEndReason::UserStopped>(reason.value) ||
        std::holds_alternative<SessionEndReason::AutoIdle>(reason.value))
        return;
    notifier_->post("ended", text_.tr("notify.ended.title"), text_.endReason(reason));
}

} // namespace lumivale
