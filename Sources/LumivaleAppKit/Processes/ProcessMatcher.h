// Which watched names a running process stands for. People watch tools by short names ("claude",
// "aider", "cargo"), but a tool often runs as a script under a language runtime, as a package in a
// node_modules folder, as a versioned executable under a "versions" folder, or as a server that an
// editor extension starts and that must not keep the machine awake. Pure functions; any thread.
#pragma once

#include "LumivaleAppKit/Processes/ProcessRecord.h"

#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace lumivale::ProcessMatcher {

// Short names of the script runtimes; every name beginning with "python3." counts as one too.
inline constexpr std::array<std::string_view, 6> scriptRuntimes{"node", "bun", "deno", "ruby", "python", "python3"};
inline constexpr std::string_view versionedPythonPrefix = "python3.";
inline constexpr std::array<std::string_view, 7> scriptExtensions{"js", "mjs", "cjs", "ts", "mts", "py", "rb"};
// Subcommands that start a tool as a server for a host rather than as a working agent.
inline constexpr std::array<std::string_view, 3> serverSubcommands{"app-server", "mcp", "mcp-server"};
// Folders of editor extensions (case-sensitive substrings of a path).
inline constexpr std::array<std::string_view, 8> editorExtensionMarkers{
    "/.vscode/extensions/",   "/.vscode-insiders/extensions/", "/.vscode-server/extensions/", "/.cursor/extensions/",
    "/.windsurf/extensions/", "/.windsurf-next/extensions/",   "/.vscodium/extensions/",      "/.positron/extensions/",
};

// The kernel keeps this many bytes of a process's name as its short name.
inline constexpr std::size_t shortNameLength = 15;

// The watched names (already lower case) that the process stands for.
std::set<std::string> matches(const ProcessRecord& process, const std::set<std::string>& watched);
// The process is a script runtime, whose arguments are needed to tell what it runs.
bool needsArguments(const std::optional<std::string>& path, const std::optional<std::string>& comm);
// Whether the arguments could complete a short name the kernel cut into a watched name: the path is
// unknown (another user's process), the short name is as long as the kernel keeps, and a watched
// name is longer and begins with it.
bool needsArgumentsForName(const ProcessRecord& process, const std::set<std::string>& watched);
// The process's name as far as it is known: the short name, or argv[0]'s last component where the
// kernel cut the short name from it.
std::optional<std::string> fullName(const ProcessRecord& process);
// The lower-case names under which the process may be known.
std::set<std::string> candidates(const ProcessRecord& process);
// A server that an editor or another host starts; never matched.
bool isAgentServer(const ProcessRecord& process);
// The main executable of an application bundle (<name>.app/Contents/MacOS/<executable>).
bool isGUIAppExecutable(const std::optional<std::string>& path);
// The first argument after argv[0] that does not begin with "-" (an option's value counts).
std::optional<std::string> scriptArgument(const std::vector<std::string>& argv);
// The last non-empty component between "/" separators; the input itself when it has none.
std::string basename(std::string_view path);
// The name without its extension when that extension, lower-cased, is a script extension and the
// dot is not the first character.
std::string stripScriptExtension(std::string_view name);
// The lower-case names of the packages that follow a "node_modules" component (the package, not
// its scope, for a scoped one).
std::set<std::string> packageNames(std::string_view path);

} // namespace lumivale::ProcessMatcher
