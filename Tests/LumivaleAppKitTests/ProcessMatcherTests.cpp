#include "LumivaleAppKit/Processes/ProcessMatcher.h"

#include <gtest/gtest.h>

namespace lumivale {
namespace {

using Names = std::set<std::string>;

TEST(ProcessMatcher, MatchesWatchedNames) {
    const struct {
        const char* label;
        ProcessRecord process;
        Names watched;
        Names matched;
    } cases[] = {
        {"nothing watched", {"/usr/bin/claude", "claude", {"claude"}}, {}, {}},
        {"plain executable", {"/usr/bin/cargo", "cargo", {"cargo", "build"}}, {"cargo", "claude"}, {"cargo"}},
        {"short name compared in lower case", {std::nullopt, "Claude", {}}, {"claude"}, {"claude"}},
        {"bundle main executable", {"/Applications/Editor.app/Contents/MacOS/Editor", "Editor", {}}, {"editor"}, {}},
        {"bundle executable run as a runtime still matches by script",
         {"/opt/Node.app/Contents/MacOS/node", "node", {"node", "/srv/aider.py"}},
         {"aider"},
         {"aider"}},
        {"scoped package and script name, never the scope",
         {"/opt/homebrew/bin/node", "node", {"node", "/usr/local/lib/node_modules/@acme/widget-cli/bin/run.js"}},
         {"widget", "run", "acme", "@acme", "bin"},
         {"widget", "run"}},
        {"nested packages each count",
         {"/usr/bin/node", "node", {"node", "/p/node_modules/outer/node_modules/inner/cli.mjs"}},
         {"outer", "inner", "cli", "node"},
         {"outer", "inner", "cli", "node"}},
        {"versioned python by its prefix, option skipped",
         {"/usr/bin/python3.12", "python3.12", {"python3.12", "-u", "/home/u/bin/aider"}},
         {"aider"},
         {"aider"}},
        {"an option's value counts as the script",
         {"/usr/bin/node", "node", {"node", "--require", "x", "app.js"}},
         {"x", "app"},
         {"x"}},
        {"argv[0] of a runtime that is a runtime name adds nothing",
         {"/usr/bin/python3.12", "python3.12", {"python3", "-c", "x"}},
         {"python3", "x"},
         {"x"}},
        {"argv[0] script under a runtime",
         {"/usr/bin/node", "node", {"/usr/local/bin/mytool.js"}},
         {"mytool"},
         {"mytool"}},
        {"script extension in any case", {"/usr/bin/deno", "deno", {"deno", "Tool.MJS"}}, {"tool"}, {"tool"}},
        {"arguments of no runtime are not candidates", {"/usr/bin/make", "make", {"make", "aider.py"}}, {"aider"}, {}},
        {"versions folder: the tool and the version",
         {"/home/u/.local/share/tool/versions/2.1.0", "2.1.0", {}},
         {"tool", "2.1.0"},
         {"tool", "2.1.0"}},
        {"versions folder one level up",
         {"/home/u/.local/share/tool/versions/2.1.0/tool-bin", "tool-bin", {}},
         {"tool"},
         {"tool"}},
        {"editor extension path", {"/home/u/.cursor/extensions/x/bin/claude", "claude", {"claude"}}, {"claude"}, {}},
        {"editor extension script",
         {"/usr/bin/node", "node", {"node", "/home/u/.vscode-server/extensions/a.claude-code-1/cli.js"}},
         {"claude", "cli", "node"},
         {}},
        {"server subcommand", {std::nullopt, "codex", {"codex", "app-server"}}, {"codex"}, {}},
        {"server subcommand among the first two positionals",
         {std::nullopt, "codex", {"codex", "--model", "x", "mcp"}},
         {"codex"},
         {}},
        {"third positional does not count", {std::nullopt, "codex", {"codex", "a", "b", "mcp"}}, {"codex"}, {"codex"}},
        {"server subcommand in any case", {std::nullopt, "codex", {"codex", "MCP-Server"}}, {"codex"}, {}},
        {"stdio server under a runtime",
         {"/usr/bin/node", "node", {"node", "server.js", "--stdio"}},
         {"server", "node"},
         {}},
        {"runtime without a script is no server",
         {"/usr/bin/node", "node", {"node", "--stdio"}},
         {"node", "stdio"},
         {"node"}},
        {"rest starts after the script's first occurrence",
         {"/usr/bin/node", "node", {"node", "tool.js", "tool.js", "mcp"}},
         {"tool"},
         {}},
        {"prefix followed by a dash", {std::nullopt, "claude-code", {}}, {"claude", "code"}, {"claude"}},
        {"dash at the end", {std::nullopt, "tool-", {}}, {"tool"}, {"tool"}},
        {"no dash, or the name not first", {"/bin/code-claude", "claudex", {}}, {"claude"}, {}},
    };
    for (const auto& test : cases)
        EXPECT_EQ(ProcessMatcher::matches(test.process, test.watched), test.matched) << test.label;
}

TEST(ProcessMatcher, CandidatesAndPathPieces) {
    EXPECT_EQ(ProcessMatcher::candidates({"/usr/bin/node", "node", {"node", "--stdio"}}), (Names{"node"}));
    EXPECT_EQ(ProcessMatcher::candidates({"/home/u/.local/share/tool/versions/2.1.0", std::nullopt, {}}),
              (Names{"2.1.0", "tool"}));
    EXPECT_EQ(ProcessMatcher::candidates({std::nullopt, "", {}}), Names{});

    const std::pair<std::string_view, std::string_view> basenames[] = {
        {"/usr/bin/node", "node"}, {"node", "node"}, {"/a/b/", "b"}, {"//", "//"}, {"/", "/"}, {"", ""}};
    for (const auto& [path, name] : basenames) EXPECT_EQ(ProcessMatcher::basename(path), name) << path;

    const std::pair<std::string_view, std::string_view> stripped[] = {
        {"cli.js", "cli"}, {"Tool.MJS", "Tool"}, {".js", ".js"}, {"archive.tar", "archive.tar"},
        {"a.b.py", "a.b"}, {"noext", "noext"},   {"x.", "x."}};
    for (const auto& [name, result] : stripped) EXPECT_EQ(ProcessMatcher::stripScriptExtension(name), result) << name;

    EXPECT_EQ(ProcessMatcher::packageNames("/x/node_modules/@scope"), (Names{"@scope"}));
    EXPECT_EQ(ProcessMatcher::packageNames("/x/node_modules"), Names{});
    EXPECT_EQ(ProcessMatcher::packageNames("node_modules/Pkg/x.js"), (Names{"pkg"}));

    EXPECT_TRUE(ProcessMatcher::needsArguments(std::nullopt, "python3.11"));
    EXPECT_TRUE(ProcessMatcher::needsArguments("/usr/bin/Ruby", std::nullopt));
    EXPECT_FALSE(ProcessMatcher::needsArguments("/usr/bin/python2", "python2"));
    EXPECT_FALSE(ProcessMatcher::isGUIAppExecutable("Editor.app/Contents/MacOS"));
    EXPECT_FALSE(ProcessMatcher::isGUIAppExecutable("/Editor.App/Contents/MacOS/Editor"));
}

} // namespace
} // namespace lumivale
