#include "LumivaleIntegrations/AgentHookInput.h"
#include "LumivaleIntegrations/DisplayText.h"

#include <gtest/gtest.h>

namespace lumivale {
namespace {

TEST(AgentHookInput, MapsEveryHookEventToItsKind) {
    using K = AgentEventKind;
    const struct {
        const char* event;
        std::optional<std::string_view> type;
        std::optional<K> kind;
    } cases[] = {
        {"SessionStart", {}, K::started},
        {"UserPromptSubmit", {}, K::working},
        {"BeforeAgent", {}, K::working},
        {"PreToolUse", {}, K::heartbeat},
        {"PostToolUse", {}, K::heartbeat},
        {"PostToolUseFailure", {}, K::heartbeat},
        {"PostToolBatch", {}, K::heartbeat},
        {"SubagentStart", {}, K::heartbeat},
        {"SubagentStop", {}, K::heartbeat},
        {"PreCompact", {}, K::heartbeat},
        {"PostCompact", {}, K::heartbeat},
        {"BeforeTool", {}, K::heartbeat},
        {"AfterTool", {}, K::heartbeat},
        {"Stop", {}, K::idle},
        {"StopFailure", {}, K::idle},
        {"Interrupt", {}, K::idle},
        {"PermissionRequest", {}, K::idle},
        {"AfterAgent", {}, K::idle},
        {"SessionEnd", {}, K::ended},
        {"Notification", "permission_prompt", K::idle},
        {"Notification", "idle_prompt", K::idle},
        {"Notification", "elicitation_dialog", K::idle},
        {"Notification", "elicitation_url_dialog", K::idle},
        {"Notification", "agent_needs_input", K::idle},
        {"Notification", "ToolPermission", K::idle},
        {"Notification", "auth_success", {}},
        {"Notification", "Permission_prompt", {}},
        {"Notification", {}, {}},
        {"sessionstart", {}, {}},
        {"SessionStart ", {}, {}},
        {"", {}, {}},
        {"Stop", "permission_prompt", K::idle},
    };
    for (const auto& c : cases) EXPECT_EQ(AgentHookInput::kind(c.event, c.type), c.kind) << c.event;
}

TEST(AgentHookInput, ParsesUsableInputAndRefusesTheRest) {
    const struct {
        const char* input;
        const char* agent;
        std::optional<AgentEvent> event;
    } cases[] = {
        {R"({"hook_event_name":"PreToolUse","session_id":"s1","cwd":"/home/u/p","tool_name":"Bash"})", "claude",
         AgentEvent{"claude", "s1", AgentEventKind::heartbeat, "/home/u/p"}},
        {R"({"hook_event_name":"Notification","session_id":"s1","notification_type":"permission_prompt"})", "codex",
         AgentEvent{"codex", "s1", AgentEventKind::idle, std::nullopt}},
        {R"({"hook_event_name":"Notification","session_id":"s1","notification_type":"other"})", "codex", {}},
        {R"({"hook_event_name":"Notification","session_id":"s1","notification_type":7})", "codex", {}},
        {R"({"hook_event_name":"PreCompact","session_id":"s1","cwd":42,"extra":[1,2]})", "Gemini",
         AgentEvent{"gemini", "s1", AgentEventKind::heartbeat, std::nullopt}},
        {R"({"hook_event_name":"SessionStart","session_id":"s1","cwd":""})", "qwen",
         AgentEvent{"qwen", "s1", AgentEventKind::started, std::nullopt}},
        {R"([{"hook_event_name":"Stop","session_id":"s1"}])", "claude", {}},
        {R"({"hook_event_name":"Stop","session_id":12})", "claude", {}},
        {R"({"hook_event_name":"Stop"})", "claude", {}},
        {R"({"session_id":"s1"})", "claude", {}},
        {R"({"hook_event_name":"Stop","session_id":""})", "claude", {}},
        {R"({"hook_event_name":"sessionstart","session_id":"s1"})", "claude", {}},
        {R"({"hook_event_name":"Stop","session_id":"s1"})", "bad agent", {}},
        {R"({"hook_event_name":"Stop","session_id":"s1"})", "", {}},
        {R"({"hook_event_name":"Stop","session_id":"s1"} trailing)", "claude", {}},
        {"", "claude", {}},
        {"\"text\"", "claude", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(AgentHookInput::parse(c.input, c.agent), c.event) << c.input;

    const std::string longSession(201, 's');
    EXPECT_EQ(AgentHookInput::parse(R"({"hook_event_name":"Stop","session_id":")" + longSession + "\"}", "claude"),
              std::nullopt);
    EXPECT_EQ(AgentHookInput::parse("{\"hook_event_name\":\"Stop\",\"session_id\":\"s\",\"cwd\":\"\xff\"}", "claude"),
              std::nullopt); // not UTF-8: not JSON
}

TEST(DisplayText, RemovesControlsLineBreaksAndBidirectionalFormatting) {
    const struct {
        std::string text, expected;
    } cases[] = {
        {"", ""},
        {"/home/u/project", "/home/u/project"},
        {"/home/u/\u202Egpj.exe\nnext", "/home/u/gpj.exenext"},
        {"a\tb\rc\x7f"
         "d\u0085e\u2028f\u2029g",
         "abcdefg"},
        {"\u061C\u200E\u200F\u202A\u202B\u202C\u202D\u2066\u2067\u2068\u2069x", "x"},
        {"keep\u200B\u200D\uFEFF", "keep\u200B\u200D\uFEFF"},
        {"caf\u00e9 \xf0\x9f\x98\x80", "caf\u00e9 \xf0\x9f\x98\x80"},
        {std::string("nul\0byte", 8), "nulbyte"},
    };
    for (const auto& c : cases) EXPECT_EQ(DisplayText::sanitized(c.text), c.expected) << c.text;
}

} // namespace
} // namespace lumivale
