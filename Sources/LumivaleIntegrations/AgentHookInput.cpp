#include "LumivaleIntegrations/AgentHookInput.h"

#include "LumivaleCore/AgentEventCoding.h"

#include <algorithm>

namespace lumivale::AgentHookInput {

namespace {

struct HookEventKind {
    std::string_view hookEvent;
    AgentEventKind kind;
};

// Every event of the five agents' hook tables, and a few more that some agent versions send.
// "Notification" is not here: whether it counts depends on its notification type.
constexpr HookEventKind hookEventKinds[] = {
    {"SessionStart", AgentEventKind::started},    {"UserPromptSubmit", AgentEventKind::working},
    {"BeforeAgent", AgentEventKind::working},     {"PreToolUse", AgentEventKind::heartbeat},
    {"PostToolUse", AgentEventKind::heartbeat},   {"PostToolUseFailure", AgentEventKind::heartbeat},
    {"PostToolBatch", AgentEventKind::heartbeat}, {"SubagentStart", AgentEventKind::heartbeat},
    {"SubagentStop", AgentEventKind::heartbeat},  {"PreCompact", AgentEventKind::heartbeat},
    {"PostCompact", AgentEventKind::heartbeat},   {"BeforeTool", AgentEventKind::heartbeat},
    {"AfterTool", AgentEventKind::heartbeat},     {"Stop", AgentEventKind::idle},
    {"StopFailure", AgentEventKind::idle},        {"Interrupt", AgentEventKind::idle},
    {"PermissionRequest", AgentEventKind::idle},  {"AfterAgent", AgentEventKind::idle},
    {"SessionEnd", AgentEventKind::ended},
};

} // namespace

std::optional<AgentEventKind> kind(std::string_view hookEvent, std::optional<std::string_view> notificationType) {
    if (hookEvent == "Notification") {
        if (notificationType && std::find(waitingNotifications.begin(), waitingNotifications.end(),
                                          *notificationType) != waitingNotifications.end())
            return AgentEventKind::idle;
        return std::nullopt;
    }
    for (const auto& entry : hookEventKinds)
        if (entry.hookEvent == hookEvent) return entry.kind;
    return std::nullopt;
}

std::optional<AgentEvent> parse(std::string_view input, std::string_view agent) {
    try {
        const json::Value root = json::parse(input);
        if (!root.is_object()) return std::nullopt;
        const auto eventName = root.find("hook_event_name");
        const auto sessionID = root.find("session_id");
        if (eventName == root.end() || !eventName->is_string() || sessionID == root.end() || !sessionID->is_string())
            return std::nullopt;
        std::optional<std::string_view> notificationType;
        if (const auto type = root.find("notification_type"); type != root.end() && type->is_string())
            notificationType = type->get_ref<const std::string&>();

        const auto eventKind = kind(eventName->get_ref<const std::string&>(), notificationType);
        if (!eventKind) return std::nullopt;

        json::Value userInfo{{"agent", std::string(agent)}, {"session", *sessionID}, {"event", rawValue(*eventKind)}};
        if (const auto cwd = root.find("cwd"); cwd != root.end() && cwd->is_string()) userInfo["cwd"] = *cwd;
        return agentEventFromUserInfo(userInfo);
    } catch (const std::exception&) {
        return std::nullopt; // malformed input, and the agent name that is not UTF-8 alike
    }
}

} // namespace lumivale::AgentHookInput
