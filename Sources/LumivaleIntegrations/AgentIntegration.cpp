#include "LumivaleIntegrations/AgentIntegration.h"

#include <algorithm>

namespace lumivale {

namespace {

struct AgentRow {
    AgentIntegration agent;
    std::string_view rawValue;
    std::string_view displayName;
    std::string_view configPath; // relative to the home folder
    HookMapLocation location;
    bool requiresHookTrust;
};

constexpr std::array<AgentRow, 5> agentTable{{
    {AgentIntegration::claude, "claude", "Claude Code", ".claude/settings.json", HookMapLocation::hooksKey, false},
    {AgentIntegration::codex, "codex", "Codex CLI", ".codex/hooks.json", HookMapLocation::hooksKey, true},
    {AgentIntegration::gemini, "gemini", "Gemini CLI", ".gemini/settings.json", HookMapLocation::hooksKey, false},
    {AgentIntegration::qwen, "qwen", "Qwen Code", ".qwen/settings.json", HookMapLocation::hooksKey, false},
    {AgentIntegration::droid, "droid", "Factory Droid", ".factory/hooks.json", HookMapLocation::root, false},
}};

const AgentRow& row(AgentIntegration agent) {
    return *std::find_if(agentTable.begin(), agentTable.end(), [&](const AgentRow& r) { return r.agent == agent; });
}

using Specs = std::vector<HookSpec>;

const Specs& claudeSpecs() {
    static const Specs specs{
        {"SessionStart", std::nullopt, 10}, {"UserPromptSubmit", std::nullopt, 10}, {"PreToolUse", "*", 10},
        {"PostToolUse", "*", 10},           {"Notification", std::nullopt, 10},     {"Stop", std::nullopt, 10},
        {"SessionEnd", std::nullopt, 2},
    };
    return specs;
}

const Specs& codexSpecs() {
    static const Specs specs{
        {"SessionStart", std::nullopt, 10},
        {"UserPromptSubmit", std::nullopt, 10},
        {"PreToolUse", "*", 10},
        {"PostToolUse", "*", 10},
        {"Stop", std::nullopt, 10},
        {"Interrupt", std::nullopt, 3},
        {"SessionEnd", std::nullopt, 3},
    };
    return specs;
}

// Gemini CLI counts its time-outs in milliseconds.
const Specs& geminiSpecs() {
    static const Specs specs{
        {"SessionStart", std::nullopt, 10000}, {"BeforeAgent", std::nullopt, 10000},
        {"BeforeTool", std::nullopt, 10000},   {"AfterTool", std::nullopt, 10000},
        {"Notification", std::nullopt, 10000}, {"AfterAgent", std::nullopt, 10000},
        {"SessionEnd", std::nullopt, 10000},
    };
    return specs;
}

const Specs& qwenSpecs() {
    static const Specs specs{
        {"SessionStart", std::nullopt, 10}, {"UserPromptSubmit", std::nullopt, 10}, {"PreToolUse", std::nullopt, 10},
        {"PostToolUse", std::nullopt, 10},  {"Notification", std::nullopt, 10},     {"Stop", std::nullopt, 10},
        {"SessionEnd", std::nullopt, 10},
    };
    return specs;
}

const Specs& droidSpecs() {
    static const Specs specs{
        {"SessionStart", std::nullopt, 10}, {"UserPromptSubmit", std::nullopt, 10}, {"PreToolUse", "*", 10},
        {"PostToolUse", "*", 10},           {"Notification", std::nullopt, 10},     {"Stop", std::nullopt, 10},
        {"SessionEnd", std::nullopt, 10},
    };
    return specs;
}

} // namespace

std::string_view rawValue(AgentIntegration agent) { return row(agent).rawValue; }

std::optional<AgentIntegration> agentIntegrationFromRawValue(std::string_view text) {
    for (const auto& r : agentTable)
        if (r.rawValue == text) return r.agent;
    return std::nullopt;
}

std::string_view displayName(AgentIntegration agent) { return row(agent).displayName; }

std::filesystem::path defaultConfigURL(AgentIntegration agent, const std::filesystem::path& home) {
    return home / std::filesystem::path(row(agent).configPath);
}

HookMapLocation hookMapLocation(AgentIntegration agent) { return row(agent).location; }

bool requiresHookTrust(AgentIntegration agent) { return row(agent).requiresHookTrust; }

const std::vector<HookSpec>& hookSpecs(AgentIntegration agent) {
    switch (agent) {
    case AgentIntegration::claude:
        return claudeSpecs();
    case AgentIntegration::codex:
        return codexSpecs();
    case AgentIntegration::gemini:
        return geminiSpecs();
    case AgentIntegration::qwen:
        return qwenSpecs();
    case AgentIntegration::droid:
        return droidSpecs();
    }
    return claudeSpecs(); // unreachable: every case is handled above
}

} // namespace lumivale
