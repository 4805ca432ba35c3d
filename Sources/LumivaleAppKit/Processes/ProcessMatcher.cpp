#include "LumivaleAppKit/Processes/ProcessMatcher.h"

#include "Platform/UnicodeText/UnicodeText.h"

#include <algorithm>

namespace lumivale::ProcessMatcher {

namespace {

std::vector<std::string_view> pieces(std::string_view path) {
    std::vector<std::string_view> result;
    while (!path.empty()) {
        const auto slash = path.find('/');
        const auto piece = path.substr(0, slash);
        if (!piece.empty()) result.push_back(piece);
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return result;
}

template <std::size_t N> bool contains(const std::array<std::string_view, N>& set, std::string_view name) {
    return std::find(set.begin(), set.end(), name) != set.end();
}

bool isRuntimeName(std::string_view lowerName) {
    return contains(scriptRuntimes, lowerName) || lowerName.starts_with(versionedPythonPrefix);
}

bool hasEditorMarker(std::string_view text) {
    return std::any_of(editorExtensionMarkers.begin(), editorExtensionMarkers.end(),
                       [&](std::string_view marker) { return text.find(marker) != std::string_view::npos; });
}

bool isOption(std::string_view argument) { return argument.starts_with("-"); }

} // namespace

std::string basename(std::string_view path) {
    const auto all = pieces(path);
    return std::string(all.empty() ? path : all.back());
}

bool needsArguments(const std::optional<std::string>& path, const std::optional<std::string>& comm) {
    if (path && isRuntimeName(unicode::lowercased(basename(*path)))) return true;
    return comm && isRuntimeName(unicode::lowercased(*comm));
}

bool needsArgumentsForName(const ProcessRecord& process, const std::set<std::string>& watched) {
    if (process.path || !process.comm || process.comm->size() != shortNameLength) return false;
    const auto name = unicode::lowercased(*process.comm);
    const auto longer = watched.upper_bound(name);
    return longer != watched.end() && longer->starts_with(name);
}

std::optional<std::string> fullName(const ProcessRecord& process) {
    if (!process.comm || process.comm->size() != shortNameLength || process.argv.empty()) return process.comm;
    auto first = basename(process.argv.front());
    if (first.size() <= shortNameLength || !first.starts_with(*process.comm)) return process.comm;
    return first;
}

bool isGUIAppExecutable(const std::optional<std::string>& path) {
    if (!path) return false;
    const auto all = pieces(*path);
    const auto n = all.size();
    return n >= 4 && all[n - 2] == "MacOS" && all[n - 3] == "Contents" && all[n - 4].ends_with(".app");
}

std::optional<std::string> scriptArgument(const std::vector<std::string>& argv) {
    if (argv.size() < 2) return std::nullopt;
    const auto script = std::find_if(argv.begin() + 1, argv.end(), [](const auto& a) { return !isOption(a); });
    if (script == argv.end()) return std::nullopt;
    return *script;
}

std::string stripScriptExtension(std::string_view name) {
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::string(name);
    if (!contains(scriptExtensions, unicode::lowercased(name.substr(dot + 1)))) return std::string(name);
    return std::string(name.substr(0, dot));
}

std::set<std::string> packageNames(std::string_view path) {
    std::set<std::string> names;
    const auto all = pieces(path);
    for (std::size_t i = 0; i + 1 < all.size(); ++i) {
        if (all[i] != "node_modules") continue;
        const auto next = all[i + 1];
        const bool scoped = next.starts_with("@") && i + 2 < all.size();
        names.insert(unicode::lowercased(scoped ? all[i + 2] : next));
    }
    return names;
}

std::set<std::string> candidates(const ProcessRecord& process) {
    std::set<std::string> names;
    if (const auto name = fullName(process); name && !name->empty()) names.insert(unicode::lowercased(*name));
    if (process.path) {
        names.insert(unicode::lowercased(basename(*process.path)));
        // .../tool/versions/2.1.0 and .../tool/versions/2.1.0/tool-bin both stand for tool.
        const auto all = pieces(*process.path);
        const auto n = all.size();
        if (n > 2 && all[n - 2] == "versions") names.insert(unicode::lowercased(all[n - 3]));
        if (n > 3 && all[n - 3] == "versions") names.insert(unicode::lowercased(all[n - 4]));
    }
    if (needsArguments(process.path, process.comm)) {
        if (const auto script = scriptArgument(process.argv)) {
            names.insert(unicode::lowercased(stripScriptExtension(basename(*script))));
            names.merge(packageNames(*script));
        }
        if (!process.argv.empty() && !process.argv.front().empty()) {
            auto name = unicode::lowercased(stripScriptExtension(basename(process.argv.front())));
            if (!isRuntimeName(name)) names.insert(std::move(name));
        }
    }
    return names;
}

bool isAgentServer(const ProcessRecord& process) {
    const bool runtime = needsArguments(process.path, process.comm);
    const auto script = runtime ? scriptArgument(process.argv) : std::nullopt;
    if ((process.path && hasEditorMarker(*process.path)) || (script && hasEditorMarker(*script))) return true;
    if (runtime && !script) return false;

    // The rest of the command line: what follows the script for a runtime, else all after argv[0].
    auto rest = process.argv.size() > 1 ? process.argv.begin() + 1 : process.argv.end();
    if (runtime) rest = std::find(rest, process.argv.end(), *script) + 1;
    if (std::find(rest, process.argv.end(), "--stdio") != process.argv.end()) return true;
    int positionals = 0;
    for (auto argument = rest; argument != process.argv.end() && positionals < 2; ++argument) {
        if (isOption(*argument)) continue;
        ++positionals;
        if (contains(serverSubcommands, unicode::lowercased(*argument))) return true;
    }
    return false;
}

std::set<std::string> matches(const ProcessRecord& process, const std::set<std::string>& watched) {
    std::set<std::string> result;
    if (watched.empty()) return result;
    for (const auto& candidate : candidates(process)) {
        // The candidate itself, and every prefix that a "-" follows (claude-code stands for claude).
        if (watched.contains(candidate)) result.insert(candidate);
        for (auto dash = candidate.find('-'); dash != std::string::npos; dash = candidate.find('-', dash + 1))
            if (auto name = watched.find(candidate.substr(0, dash)); name != watched.end()) result.insert(*name);
    }
    // The exclusions can only take a match away, so they are looked at only when there is one:
    // most processes match nothing, and the scan runs over all of them on every tick.
    if (result.empty()) return result;
    const bool bundleApp = isGUIAppExecutable(process.path) && !needsArguments(process.path, process.comm);
    if (bundleApp || isAgentServer(process)) result.clear();
    return result;
}

} // namespace lumivale::ProcessMatcher
