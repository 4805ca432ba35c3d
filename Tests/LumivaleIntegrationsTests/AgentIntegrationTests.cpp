#include "LumivaleIntegrations/AgentIntegration.h"

#include <gtest/gtest.h>

#include <vector>

namespace lumivale {
namespace {

TEST(AgentIntegration, CatalogRowsInOrder) {
    struct Row {
        AgentIntegration agent;
        const char* raw;
        const char* name;
        const char* config;
        HookMapLocation location;
        bool trust;
    };
    const std::vector<Row> expected{
        {AgentIntegration::claude, "claude", "Claude Code", "/home/u/.claude/settings.json", HookMapLocation::hooksKey,
         false},
        {AgentIntegration::codex, "codex", "Codex CLI", "/home/u/.codex/hooks.json", HookMapLocation::hooksKey, true},
        {AgentIntegration::gemini, "gemini", "Gemini CLI", "/home/u/.gemini/settings.json", HookMapLocation::hooksKey,
         false},
        {AgentIntegration::qwen, "qwen", "Qwen Code", "/home/u/.qwen/settings.json", HookMapLocation::hooksKey, false},
        {AgentIntegration::droid, "droid", "Factory Droid", "/home/u/.factory/hooks.json", HookMapLocation::root,
         false},
    };
    ASSERT_EQ(allAgentIntegrations.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& row = expected[i];
        SCOPED_TRACE(row.raw);
        EXPECT_EQ(allAgentIntegrations[i], row.agent);
        EXPECT_EQ(rawValue(row.agent), row.raw);
        EXPECT_EQ(id(row.agent), row.raw);
        EXPECT_EQ(agentIntegrationFromRawValue(row.raw), row.agent);
        EXPECT_EQ(displayName(row.agent), row.name);
        EXPECT_EQ(defaultConfigURL(row.agent, "/home/u"), row.config);
        EXPECT_EQ(hookMapLocation(row.agent), row.location);
        EXPECT_EQ(requiresHookTrust(row.agent), row.trust);
    }
}

TEST(AgentIntegration, OnlyExactRawValuesConstruct) {
    for (const char* text : {"Claude", " claude", "claude ", "", "CODEX", "factory"})
        EXPECT_EQ(agentIntegrationFromRawValue(text), std::nullopt) << '"' << text << '"';
}

TEST(AgentIntegration, HookTables) {
    using Table = std::vector<HookSpec>;
    auto spec = [](const char* event, std::int64_t timeout, bool matcher = false) {
        return HookSpec{event, matcher ? std::optional<std::string>("*") : std::nullopt, timeout};
    };
    EXPECT_EQ(
        hookSpecs(AgentIntegration::claude),
        (Table{spec("SessionStart", 10), spec("UserPromptSubmit", 10), spec("PreToolUse", 10, true),
               spec("PostToolUse", 10, true), spec("Notification", 10), spec("Stop", 10), spec("SessionEnd", 2)}));
    EXPECT_EQ(hookSpecs(AgentIntegration::codex),
              (Table{spec("SessionStart", 10), spec("UserPromptSubmit", 10), spec("PreToolUse", 10, true),
                     spec("PostToolUse", 10, true), spec("Stop", 10), spec("Interrupt", 3), spec("SessionEnd", 3)}));
    EXPECT_EQ(hookSpecs(AgentIntegration::gemini),
              (Table{spec("SessionStart", 10000), spec("BeforeAgent", 10000), spec("BeforeTool", 10000),
                     spec("AfterTool", 10000), spec("Notification", 10000), spec("AfterAgent", 10000),
                     spec("SessionEnd", 10000)}));
    EXPECT_EQ(hookSpecs(AgentIntegration::qwen),
              (Table{spec("SessionStart", 10), spec("UserPromptSubmit", 10), spec("PreToolUse", 10),
                     spec("PostToolUse", 10), spec("Notification", 10), spec("Stop", 10), spec("SessionEnd", 10)}));
    EXPECT_EQ(
        hookSpecs(AgentIntegration::droid),
        (Table{spec("SessionStart", 10), spec("UserPromptSubmit", 10), spec("PreToolUse", 10, true),
               spec("PostToolUse", 10, true), spec("Notification", 10), spec("Stop", 10), spec("SessionEnd", 10)}));
}

TEST(AgentIntegration, HookSpecEqualityTellsAbsentFromEmptyMatcher) {
    EXPECT_NE((HookSpec{"Stop", std::nullopt, 10}), (HookSpec{"Stop", std::string(), 10}));
    EXPECT_EQ((HookSpec{"Stop", std::string(), 10}), (HookSpec{"Stop", std::string(), 10}));
    EXPECT_NE((HookSpec{"Stop", std::nullopt, 10}), (HookSpec{"Stop", std::nullopt, 11}));
}

} // namespace
} // namespace lumivale
