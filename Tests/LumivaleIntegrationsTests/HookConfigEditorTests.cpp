#include "LumivaleIntegrations/HookConfigEditor.h"
#include "LumivaleIntegrations/HookConfigError.h"

#include "HookTestSupport.h"

#include <gtest/gtest.h>

namespace lumivale {
namespace {

namespace editor = HookConfigEditor;
using testing::testData;

const std::string tool = "/usr/local/bin/lumivale";

std::string own(AgentIntegration agent, const std::string& path = tool) { return editor::command(path, agent); }

// Every own command in the root's event map, in file order.
std::vector<std::string> ownCommands(const JSONValue& root, AgentIntegration agent) {
    std::vector<std::string> commands;
    auto map = editor::eventMap(root, agent);
    if (!map) return commands;
    for (const auto& pair : *map->objectMembers()) {
        const auto* groups = pair.value.arrayValue();
        if (!groups) continue;
        for (const auto& group : *groups) {
            const auto* hooks = group.find("hooks");
            if (!hooks || !hooks->arrayValue()) continue;
            for (const auto& handler : *hooks->arrayValue()) {
                const auto* command = handler.find("command");
                if (command && command->stringValue() && editor::isLumivaleHookCommand(*command->stringValue(), agent))
                    commands.push_back(*command->stringValue());
            }
        }
    }
    return commands;
}

HookConfigError shapeError(const JSONValue& root, AgentIntegration agent) {
    try {
        editor::install(root, agent, own(agent));
    } catch (const HookConfigError& error) {
        return error;
    }
    ADD_FAILURE() << "install succeeded";
    return HookConfigError::io("");
}

TEST(HookConfigEditorCommand, QuotesTheToolPath) {
    EXPECT_EQ(editor::command("/usr/local/bin/lumivale", AgentIntegration::claude),
              "/usr/local/bin/lumivale hook claude");
    EXPECT_EQ(editor::command("/Applications/Lumivale App/lumivale", AgentIntegration::claude),
              "'/Applications/Lumivale App/lumivale' hook claude");
}

TEST(HookConfigEditorCommand, FirstWordRoundTripsShellQuote) {
    for (const std::string path : {"/a b/'c'/lumivale", "/plain/lumivale", "'", "''", "/x\"y z"}) {
        const auto word = editor::binaryPath(editor::command(path, AgentIntegration::qwen));
        EXPECT_EQ(word, path);
    }
}

TEST(HookConfigEditorCommand, BinaryPath) {
    struct Case {
        std::string command;
        std::optional<std::string> path;
    };
    const std::vector<Case> cases{
        {"/usr/bin/lumivale hook claude", "/usr/bin/lumivale"},
        {"  \t/usr/bin/lumivale hook claude\t ", "/usr/bin/lumivale"},
        {"'/a b/it'\\''s' hook claude", "/a b/it's"},
        {"\"/a b\\\"/x\" hook", "/a b\\"}, // backslashes mean nothing inside double quotation marks
        {"\"/never closed hook claude", std::nullopt},
        {"'/never closed hook claude", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"lumivale", "lumivale"},
    };
    for (const auto& c : cases) EXPECT_EQ(editor::binaryPath(c.command), c.path) << c.command;
}

TEST(HookConfigEditorCommand, RecognisesOwnCommands) {
    struct Case {
        std::string command;
        AgentIntegration agent;
        bool own;
        bool legacy;
    };
    const std::vector<Case> cases{
        {"/usr/local/bin/lumivale hook claude", AgentIntegration::claude, true, false},
        {"lumivale   hook  claude  ", AgentIntegration::claude, true, false},
        {"'/opt/My Tools/lumivale' hook gemini", AgentIntegration::gemini, true, false},
        {"/Applications/Ralo.app/Contents/MacOS/ralo hook codex", AgentIntegration::codex, true, true},
        {"/opt/lumivale/ hook claude", AgentIntegration::claude, true, false}, // trailing "/" ignored
        {"/usr/local/bin/lumivale hook codex", AgentIntegration::claude, false, false},
        {"/usr/local/bin/lumivale hook claude --verbose", AgentIntegration::claude, false, false},
        {"/usr/local/bin/lumivale Hook claude", AgentIntegration::claude, false, false},
        {"/usr/local/bin/lumivale\thook claude", AgentIntegration::claude, false, false},
        {"/usr/local/bin/lumivale-dev hook claude", AgentIntegration::claude, false, false},
        {"/usr/bin/ralo status", AgentIntegration::claude, false, true},
        {"", AgentIntegration::claude, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(editor::isLumivaleHookCommand(c.command, c.agent), c.own) << c.command;
        EXPECT_EQ(editor::isLegacyCommand(c.command), c.legacy) << c.command;
    }
}

TEST(HookConfigEditorState, States) {
    const auto claude = AgentIntegration::claude;
    EXPECT_EQ(editor::state(JSONValue::parse("[]"), claude),
              HookInstallState::invalidConfig("top level is not an object"));
    EXPECT_EQ(editor::state(JSONValue::parse(R"({"hooks":[]})"), claude),
              HookInstallState::invalidConfig("\"hooks\" is not an object"));
    EXPECT_EQ(editor::state(JSONValue::parse(R"({"model":"x"})"), claude), HookInstallState::notInstalled());
    EXPECT_EQ(editor::state(JSONValue::parse(testData("claude-foreign.json")), claude),
              HookInstallState::notInstalled());

    // Six events installed: partial with the seventh missing.
    auto root = editor::install(JSONValue::object(), claude, own(claude));
    auto map = *root.find("hooks");
    map.remove("Notification");
    root.set("hooks", map);
    EXPECT_EQ(editor::state(root, claude), HookInstallState::partial(own(claude), {"Notification"}));

    // All seven, some for an older command: installed with the first one found.
    EXPECT_EQ(editor::state(JSONValue::parse(testData("claude-repair.json")), claude),
              HookInstallState::installed("/old/place/lumivale hook claude"));
    // Events of Gemini CLI's table only count for Gemini CLI.
    EXPECT_EQ(
        editor::state(editor::install(JSONValue::object(), AgentIntegration::gemini, own(AgentIntegration::gemini)),
                      AgentIntegration::qwen),
        HookInstallState::notInstalled());
}

TEST(HookConfigEditorInstall, IntoEmptyObjectForEveryAgent) {
    for (auto agent : allAgentIntegrations) {
        SCOPED_TRACE(std::string(rawValue(agent)));
        const auto root = editor::install(JSONValue::object(), agent, own(agent));
        const auto map = *editor::eventMap(root, agent);
        const auto& specs = hookSpecs(agent);
        ASSERT_EQ(map.objectMembers()->size(), specs.size());
        for (std::size_t i = 0; i < specs.size(); ++i) {
            const auto& pair = (*map.objectMembers())[i];
            EXPECT_EQ(pair.key, specs[i].event);
            JSONValue::Object handler{{"type", JSONValue::string("command")}};
            if (agent == AgentIntegration::gemini) handler.push_back({"name", JSONValue::string("lumivale")});
            handler.push_back({"command", JSONValue::string(own(agent))});
            handler.push_back({"timeout", JSONValue::number(std::to_string(specs[i].timeout))});
            JSONValue::Object group;
            if (specs[i].matcher) group.push_back({"matcher", JSONValue::string(*specs[i].matcher)});
            group.push_back({"hooks", JSONValue::array({JSONValue::object(handler)})});
            EXPECT_EQ(pair.value, JSONValue::array({JSONValue::object(group)}));
        }
        EXPECT_TRUE(editor::isUpToDate(map, agent, own(agent)));
        EXPECT_EQ(editor::state(root, agent), HookInstallState::installed(own(agent)));
        // Installing again changes nothing at all.
        EXPECT_EQ(editor::install(root, agent, own(agent)).prettyPrinted(), root.prettyPrinted());
        // Removing gives back an empty file.
        EXPECT_EQ(editor::uninstall(root, agent), JSONValue::object());
    }
}

TEST(HookConfigEditorInstall, KeepsForeignContentInPlace) {
    struct Case {
        const char* input;
        const char* expected;
        AgentIntegration agent;
        std::string tool;
    };
    const std::vector<Case> cases{
        {"claude-foreign.json", "claude-foreign.installed.json", AgentIntegration::claude,
         "/opt/Lumivale Tools/lumivale"},
        {"claude-repair.json", "claude-repair.installed.json", AgentIntegration::claude, tool},
        {"droid-foreign.json", "droid-foreign.installed.json", AgentIntegration::droid, tool},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const auto root = JSONValue::parse(testData(c.input));
        const auto installed = editor::install(root, c.agent, own(c.agent, c.tool));
        EXPECT_EQ(installed.prettyPrinted(), testData(c.expected));
        EXPECT_EQ(editor::install(installed, c.agent, own(c.agent, c.tool)).prettyPrinted(), testData(c.expected));
        EXPECT_EQ(ownCommands(installed, c.agent).size(), 7u);
    }
    // With no own entries before, removing them again gives back the file byte for byte.
    const auto foreign = JSONValue::parse(testData("claude-foreign.json"));
    const auto installed = editor::install(foreign, AgentIntegration::claude, own(AgentIntegration::claude));
    EXPECT_EQ(editor::uninstall(installed, AgentIntegration::claude).prettyPrinted(), testData("claude-foreign.json"));
}

TEST(HookConfigEditorInstall, RepairKeepsTheHooksMemberWhereItWas) {
    // The map holds only old own handlers, so removing them would empty it.
    const auto claude = AgentIntegration::claude;
    auto root = editor::install(JSONValue::object(), claude, own(claude, "/old/lumivale"));
    JSONValue::Object members{
        {"first", JSONValue::number("1")}, {"hooks", *root.find("hooks")}, {"last", JSONValue::boolean(true)}};
    const auto repaired = editor::install(JSONValue::object(members), claude, own(claude));
    const auto& pairs = *repaired.objectMembers();
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_EQ(pairs[0].key, "first");
    EXPECT_EQ(pairs[1].key, "hooks");
    EXPECT_EQ(pairs[2].key, "last");
    EXPECT_EQ(ownCommands(repaired, claude), std::vector<std::string>(7, own(claude)));
}

TEST(HookConfigEditorInstall, DuplicateEventKeysKeepTheirOrder) {
    const auto claude = AgentIntegration::claude;
    const auto root = JSONValue::parse(R"({"hooks":{
        "Stop":[{"hooks":[{"command":"a.sh"}]}],
        "Custom":[],
        "Stop":[{"hooks":[{"command":"b.sh"}]}],
        "SessionEnd":[{"hooks":[{"command":"/old/lumivale hook claude"}]}],
        "Custom":[{"hooks":[{"command":"c.sh"}]}]}})");
    const auto installed = editor::install(root, claude, own(claude));
    std::vector<std::string> keys;
    for (const auto& pair : *installed.find("hooks")->objectMembers()) keys.push_back(pair.key);
    EXPECT_EQ(keys, (std::vector<std::string>{"Stop", "Custom", "Stop", "SessionEnd", "Custom", "SessionStart",
                                              "UserPromptSubmit", "PreToolUse", "PostToolUse", "Notification"}));
    // The own group went to the "Stop" in force, the last one.
    EXPECT_EQ((*installed.find("hooks")->objectMembers())[0].value.arrayValue()->size(), 1u);
    EXPECT_EQ((*installed.find("hooks")->objectMembers())[2].value.arrayValue()->size(), 2u);
    const auto removed = editor::uninstall(installed, claude);
    EXPECT_EQ(removed, editor::uninstall(root, claude));
}

TEST(HookConfigEditorInstall, RepairAfterToolMovedKeepsForeignHandlersInTheirGroup) {
    const auto claude = AgentIntegration::claude;
    auto root = editor::install(JSONValue::object(), claude, own(claude, "/old/lumivale"));
    // A foreign handler shares the group of the old own "Stop" handler.
    auto map = *root.find("hooks");
    auto stop = *map.find("Stop");
    auto group = stop.arrayValue()->front();
    auto handlers = *group.find("hooks")->arrayValue();
    handlers.push_back(JSONValue::parse(R"({"type":"command","command":"say done"})"));
    group.set("hooks", JSONValue::array(handlers));
    map.set("Stop", JSONValue::array({group}));
    root.set("hooks", map);

    const auto repaired = editor::install(root, claude, own(claude));
    const auto keys = [](const JSONValue& m) {
        std::vector<std::string> k;
        for (const auto& p : *m.objectMembers()) k.push_back(p.key);
        return k;
    };
    EXPECT_EQ(keys(*repaired.find("hooks")), keys(map));
    const auto& stopGroups = *repaired.find("hooks")->find("Stop")->arrayValue();
    ASSERT_EQ(stopGroups.size(), 2u);
    EXPECT_EQ(stopGroups[0], JSONValue::parse(R"({"hooks":[{"type":"command","command":"say done"}]})"));
    EXPECT_EQ(*stopGroups[1].find("hooks")->arrayValue()->front().find("command"), JSONValue::string(own(claude)));
    EXPECT_TRUE(editor::isUpToDate(*repaired.find("hooks"), claude, own(claude)));
}

TEST(HookConfigEditorInstall, NotUpToDate) {
    const auto claude = AgentIntegration::claude;
    const auto current = editor::install(JSONValue::object(), claude, own(claude));
    auto changedHandler = [&](const char* event,
                              const std::function<void(JSONValue & group, JSONValue & handler)>& change) {
        auto map = *current.find("hooks");
        auto group = map.find(event)->arrayValue()->front();
        auto handler = group.find("hooks")->arrayValue()->front();
        change(group, handler);
        group.set("hooks", JSONValue::array({handler}));
        map.set(event, JSONValue::array({group}));
        return map;
    };
    struct Case {
        const char* what;
        JSONValue map;
    };
    const std::vector<Case> cases{
        {"timeout text", changedHandler("Stop", [](auto&, auto& h) { h.set("timeout", JSONValue::number("10.0")); })},
        {"extra key", changedHandler("Stop", [](auto&, auto& h) { h.set("async", JSONValue::boolean(true)); })},
        {"older command",
         changedHandler("Stop", [](auto&, auto& h) { h.set("command", JSONValue::string("lumivale hook claude")); })},
        {"matcher where none belongs",
         changedHandler("Stop", [](auto& g, auto&) { g.set("matcher", JSONValue::string("*")); })},
        {"other matcher",
         changedHandler("PreToolUse", [](auto& g, auto&) { g.set("matcher", JSONValue::string("Bash")); })},
        {"own handler under a foreign event",
         [&] {
             auto map = *current.find("hooks");
             map.set("PreCompact", *map.find("Stop"));
             return map;
         }()},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(editor::isUpToDate(c.map, claude, own(claude))) << c.what;
        auto root = current;
        root.set("hooks", c.map);
        const auto repaired = editor::install(root, claude, own(claude));
        EXPECT_TRUE(editor::isUpToDate(*repaired.find("hooks"), claude, own(claude))) << c.what;
        EXPECT_EQ(repaired.find("hooks")->find("PreCompact"), nullptr) << c.what;
    }
}

TEST(HookConfigEditorInstall, ShapeErrors) {
    struct Case {
        const char* root;
        AgentIntegration agent;
        const char* message;
    };
    const std::vector<Case> cases{
        {"[]", AgentIntegration::claude, "top level is not an object"},
        {"\"text\"", AgentIntegration::droid, "top level is not an object"},
        {R"({"hooks":[]})", AgentIntegration::claude, "\"hooks\" is not an object"},
        {R"({"hooks":null})", AgentIntegration::codex, "\"hooks\" is not an object"},
        {R"({"hooks":{"Stop":{"hooks":[]}}})", AgentIntegration::claude, "\"hooks.Stop\" is not an array"},
        {R"({"Stop":{"hooks":[]}})", AgentIntegration::droid, "\"Stop\" is not an array"},
    };
    for (const auto& c : cases) {
        const auto root = JSONValue::parse(c.root);
        EXPECT_EQ(shapeError(root, c.agent), HookConfigError::unexpectedShape(c.message)) << c.root;
        EXPECT_EQ(editor::uninstall(root, c.agent), root) << c.root;
    }
    // An event of the wrong type does not disturb reading the state or removal elsewhere.
    const auto mixed =
        JSONValue::parse(R"({"hooks":{"Stop":{"x":1},"SessionEnd":[{"hooks":[{"command":"lumivale hook claude"}]}]}})");
    EXPECT_EQ(editor::uninstall(mixed, AgentIntegration::claude), JSONValue::parse(R"({"hooks":{"Stop":{"x":1}}})"));
    EXPECT_EQ(editor::state(mixed, AgentIntegration::claude).kind(), HookInstallState::Kind::partial);
}

TEST(HookConfigEditorUninstall, RemovesOnlyOwnHandlers) {
    const auto claude = AgentIntegration::claude;
    const auto root = JSONValue::parse(R"({
      "before": 1,
      "hooks": {
        "Stop": [
          {"matcher": "x", "hooks": [{"type": "command", "command": "say hi"}, {"command": "lumivale hook claude"}], "note": 1},
          {"hooks": [{"command": "/usr/bin/lumivale hook claude"}]},
          "not a group",
          {"hooks": "not an array"}
        ],
        "SessionEnd": [{"hooks": [{"command": "ralo hook claude"}]}],
        "Notification": [],
        "Other": [{"hooks": [{"command": "lumivale hook codex"}, 5, {"command": 7}]}]
      },
      "after": 2
    })");
    const auto expected = JSONValue::parse(R"({
      "before": 1,
      "hooks": {
        "Stop": [
          {"matcher": "x", "hooks": [{"type": "command", "command": "say hi"}], "note": 1},
          "not a group",
          {"hooks": "not an array"}
        ],
        "Notification": [],
        "Other": [{"hooks": [{"command": "lumivale hook codex"}, 5, {"command": 7}]}]
      },
      "after": 2
    })");
    EXPECT_EQ(editor::uninstall(root, claude), expected);
    EXPECT_EQ(editor::uninstall(expected, claude), expected);
}

TEST(HookConfigEditorUninstall, EmptiedMapLeavesTheRoot) {
    const auto claude = AgentIntegration::claude;
    auto root = editor::install(JSONValue::parse(R"({"a":1})"), claude, own(claude));
    root.set("z", JSONValue::number("2"));
    const auto removed = editor::uninstall(root, claude);
    EXPECT_EQ(removed, JSONValue::parse(R"({"a":1,"z":2})"));
    // Installing afterwards adds "hooks" at the end.
    const auto again = editor::install(removed, claude, own(claude));
    EXPECT_EQ(again.objectMembers()->back().key, "hooks");

    // For Factory Droid the file is the map.
    const auto droid = editor::install(JSONValue::object(), AgentIntegration::droid, own(AgentIntegration::droid));
    EXPECT_EQ(editor::uninstall(droid, AgentIntegration::droid), JSONValue::object());
}

TEST(HookConfigEditorUninstall, ShadowedHooksMembersSurvive) {
    // Only the last "hooks" member is in force; earlier ones are the user's and must not be lost
    // or brought back into force.
    const auto claude = AgentIntegration::claude;
    const auto root = JSONValue::parse(
        R"({"hooks":{"Stop":[{"hooks":[{"command":"old.sh"}]}]},"k":1,"hooks":{"Stop":[{"hooks":[{"command":"lumivale hook claude"}]}]}})");
    EXPECT_EQ(editor::uninstall(root, claude),
              JSONValue::parse(R"({"hooks":{"Stop":[{"hooks":[{"command":"old.sh"}]}]},"k":1,"hooks":{}})"));
    const auto installed = editor::install(root, claude, own(claude));
    EXPECT_EQ(installed.objectMembers()->size(), 3u);
    EXPECT_EQ((*installed.objectMembers())[0].value,
              JSONValue::parse(R"({"Stop":[{"hooks":[{"command":"old.sh"}]}]})"));
}

} // namespace
} // namespace lumivale
