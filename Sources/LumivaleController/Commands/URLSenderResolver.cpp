#include "LumivaleController/Commands/URLSenderResolver.h"

#include <algorithm>
#include <array>
#include <vector>

namespace lumivale::URLSenderResolver {

namespace {

// The programs the desktop runs between a program that opens a link and its handler. The portal
// and the flatpak session helper (which runs `flatpak-spawn --host` commands) start them for a
// sandboxed application that cannot be seen from here; their parent is the service manager.
constexpr std::array<std::string_view, 22> openTools{"xdg-open",
                                                     "gio",
                                                     "gio-launch-desktop",
                                                     "gvfs-open",
                                                     "kde-open",
                                                     "kde-open5",
                                                     "kde-open6",
                                                     "kioclient",
                                                     "kioclient5",
                                                     "kioclient6",
                                                     "kioclient-exec",
                                                     "gtk-launch",
                                                     "gtk4-launch",
                                                     "exo-open",
                                                     "xdg-desktop-portal",
                                                     "xdg-desktop-portal-gtk",
                                                     "xdg-desktop-portal-gnome",
                                                     "xdg-desktop-portal-kde",
                                                     "xdg-desktop-portal-wlr",
                                                     "xdg-desktop-portal-xapp",
                                                     "xdg-desktop-portal-lxqt",
                                                     "flatpak-session-helper"};

constexpr std::array<std::string_view, 9> shells{"sh", "bash", "dash", "zsh", "fish", "ksh", "mksh", "ash", "busybox"};

// PID 1 and the user's service manager adopt orphaned processes: a parent of this kind means the
// chain to the real sender was cut.
constexpr std::array<std::string_view, 2> subreapers{"systemd", "init"};

// The kernel keeps the first 15 bytes of a process name.
constexpr std::size_t processNameLength = 15;

std::string_view lastComponent(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

template <std::size_t N>
bool names(const std::array<std::string_view, N>& table, std::string_view name, std::string_view executablePath) {
    const auto program = lastComponent(executablePath);
    for (const auto entry : table) {
        if (!program.empty() && program == entry) return true;
        if (!name.empty() && name == entry.substr(0, processNameLength)) return true;
    }
    return false;
}

// "\x2d" and the like, as systemd escapes unit names.
std::optional<std::string> unescapedUnitName(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\') {
            if (i + 3 >= text.size()) return std::nullopt;
            if (text[i + 1] != 'x') return std::nullopt;
            const auto hex = [](char c) {
                if (c >= '0' && c <= '9') return c - '0';
                if (c >= 'a' && c <= 'f') return c - 'a' + 10;
                if (c >= 'A' && c <= 'F') return c - 'A' + 10;
                return -1;
            };
            const int high = hex(text[i + 2]);
            const int low = hex(text[i + 3]);
            if (high < 0 || low < 0) return std::nullopt;
            out += static_cast<char>(high * 16 + low);
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

bool isApplicationIDCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
}

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    while (true) {
        const auto at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) break;
        text.remove_prefix(at + 1);
    }
    return parts;
}

// "app[-<launcher>]-<id>-<random>.scope" and "app[-<launcher>]-<id>[@<random>].service", the
// identifier escaped so that it holds no bare "-".
std::optional<std::string> applicationIDOfUnit(std::string_view unit) {
    if (!unit.starts_with("app-")) return std::nullopt;
    unit.remove_prefix(4);
    std::vector<std::string_view> parts;
    if (unit.ends_with(".scope")) {
        unit.remove_suffix(6);
        parts = split(unit, '-');
        if (parts.size() < 2) return std::nullopt;
        parts.pop_back(); // the random part
    } else if (unit.ends_with(".service")) {
        unit.remove_suffix(8);
        unit = unit.substr(0, unit.find('@'));
        parts = split(unit, '-');
        if (parts.size() >= 3) parts.pop_back(); // "-autostart" and the like
    } else {
        return std::nullopt;
    }
    const auto escaped = parts.size() >= 2 ? parts[1] : parts[0];
    auto id = unescapedUnitName(escaped);
    if (!id || id->empty()) return std::nullopt;
    for (const char c : *id)
        if (!isApplicationIDCharacter(c)) return std::nullopt;
    return id;
}

bool isUUID(std::string_view text) {
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    return true;
}

// "snap.<snap>.<app>-<uuid>.scope" (older snapd: ".<uuid>.scope"), the tag escaped as a unit name.
// The snap's desktop entry of that app is "<snap>_<app>.desktop" ("<name>+<key>_<app>" for a
// parallel install "<name>_<key>"). Hooks ("snap.<snap>.hook.<hook>") have no entry.
std::optional<std::string> applicationIDOfSnapUnit(std::string_view unit) {
    constexpr std::size_t uuidLength = 36;
    if (!unit.starts_with("snap.") || !unit.ends_with(".scope")) return std::nullopt;
    unit.remove_suffix(6);
    if (unit.size() < uuidLength + 2 || !isUUID(unit.substr(unit.size() - uuidLength))) return std::nullopt;
    unit.remove_suffix(uuidLength);
    if (unit.back() != '-' && unit.back() != '.') return std::nullopt;
    unit.remove_suffix(1);
    const auto tag = unescapedUnitName(unit);
    if (!tag) return std::nullopt;
    const auto parts = split(std::string_view(*tag).substr(5), '.');
    if (parts.size() != 2 || parts[0].empty() || parts[1].empty()) return std::nullopt;
    std::string id(parts[0]);
    std::replace(id.begin(), id.end(), '_', '+');
    id += '_';
    id += parts[1];
    for (const char c : id)
        if (!isApplicationIDCharacter(c) && c != '+') return std::nullopt;
    return id;
}

} // namespace

const std::set<std::string, std::less<>>& trustedToolPaths() {
    static const std::set<std::string, std::less<>> none;
    return none;
}

bool isOpenTool(std::string_view name, std::string_view executablePath) {
    return names(openTools, name, executablePath);
}
bool isShell(std::string_view name, std::string_view executablePath) { return names(shells, name, executablePath); }
bool isSubreaper(std::string_view name, std::string_view executablePath) {
    return names(subreapers, name, executablePath);
}

std::optional<std::string> applicationID(std::string_view controlGroups) {
    // The unified hierarchy ("0::/path") and, on a hybrid setup, the named systemd hierarchy.
    for (const auto line : split(controlGroups, '\n')) {
        std::string_view path;
        if (line.starts_with("0::")) path = line.substr(3);
        else if (const auto at = line.find(":name=systemd:"); at != std::string_view::npos) path = line.substr(at + 14);
        else continue;
        const auto components = split(path, '/');
        for (auto component = components.rbegin(); component != components.rend(); ++component) {
            if (auto id = applicationIDOfUnit(*component)) return id;
            if (auto id = applicationIDOfSnapUnit(*component)) return id;
        }
    }
    return std::nullopt;
}

std::optional<URLCommandSender> resolve(std::optional<pid_t> pid, const std::optional<SenderProcessFacts>& facts) {
    if (!pid || *pid <= 0 || !facts) return std::nullopt;
    if (facts->app) {
        return URLCommandSender{.pid = pid,
                                .bundleID = facts->app->bundleID,
                                .name = facts->app->name ? facts->app->name : facts->processName,
                                .handlesWeb = facts->app->handlesWeb,
                                .exited = false,
                                .trustedTool = false};
    }
    const bool trustedTool = facts->executablePath && trustedToolPaths().contains(*facts->executablePath);
    auto name = facts->processName;
    if (trustedTool && !name) name = std::string(lastComponent(*facts->executablePath));
    return URLCommandSender{.pid = pid,
                            .bundleID = std::nullopt,
                            .name = std::move(name),
                            .handlesWeb = false,
                            .exited = facts->liveness != SenderProcessFacts::Liveness::running,
                            .trustedTool = trustedTool};
}

bool runsCommandOrScript(const std::vector<std::string>& arguments) {
    // Options that take the next argument: "-o option" and bash's "-O shopt_option", "--rcfile
    // file", "--init-file file".
    constexpr std::array<std::string_view, 6> withValue{"-o", "+o", "-O", "+O", "--rcfile", "--init-file"};
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        if (argument == "--") return i + 1 < arguments.size();
        if (argument == "--command" || argument.starts_with("--command=")) return true; // fish
        if (std::find(withValue.begin(), withValue.end(), argument) != withValue.end()) {
            ++i;
            continue;
        }
        if (argument.starts_with("--")) continue;
        if (argument.size() > 1 && (argument[0] == '-' || argument[0] == '+')) {
            if (argument[0] == '-' && argument.find('c', 1) != std::string_view::npos) return true;
            continue;
        }
        if (argument == "-") continue;
        return true; // the script
    }
    return false;
}

SenderProcessFacts facts(pid_t pid, const process::ProcessInspector& processes, const DesktopApplications& applications,
                         const OwnApplication& own) {
    SenderProcessFacts result;
    result.liveness = processes.liveness(pid);
    result.processName = processes.name(pid);
    result.executablePath = processes.executablePath(pid);
    if (result.liveness != SenderProcessFacts::Liveness::running) return result;

    if (const auto groups = processes.controlGroups(pid)) {
        if (auto id = applicationID(*groups)) {
            const auto entry = applications.entry(*id);
            // Whatever runs in a browser's scope is the browser's doing: its own process, a helper,
            // a shell it runs a command with.
            if (entry && entry->handlesWeb) {
                result.app =
                    SenderProcessFacts::App{.bundleID = std::move(*id), .name = entry->name, .handlesWeb = true};
                return result;
            }
            // Of another application, only the process its launcher started in the scope (the parent
            // lies outside) is the application itself; processes it starts inside (a terminal's
            // shells) are not.
            const auto parent = processes.parentID(pid);
            const auto parentGroups = parent ? processes.controlGroups(*parent) : std::nullopt;
            const bool isOwnID = !own.bundleID.empty() && *id == own.bundleID;
            const bool isOwnProgram = result.executablePath && *result.executablePath == own.executablePath;
            if ((!parentGroups || *parentGroups != *groups) && (!isOwnID || isOwnProgram)) {
                result.app = SenderProcessFacts::App{
                    .bundleID = std::move(*id), .name = entry ? entry->name : std::nullopt, .handlesWeb = false};
                return result;
            }
        }
    }
    if (result.executablePath) {
        if (auto browser = applications.webBrowser(*result.executablePath))
            result.app = SenderProcessFacts::App{
                .bundleID = std::move(browser->id), .name = std::move(browser->name), .handlesWeb = true};
    }
    return result;
}

namespace {

// The browser's own process, for the log: when it was known by its scope, the topmost running
// process of that scope; else `pid` itself.
Located browserProcess(pid_t pid, SenderProcessFacts found, const process::ProcessInspector& processes) {
    auto groups = processes.controlGroups(pid);
    if (groups && applicationID(*groups) != found.app->bundleID) groups.reset();
    for (int step = 0; groups && step < 64; ++step) {
        const auto parent = processes.parentID(pid);
        if (!parent || *parent <= 1 || processes.liveness(*parent) != SenderProcessFacts::Liveness::running ||
            processes.controlGroups(*parent) != groups)
            break;
        pid = *parent;
    }
    found.processName = processes.name(pid);
    found.executablePath = processes.executablePath(pid);
    return {pid, std::move(found)};
}

} // namespace

Located locate(pid_t forwarder, const process::ProcessInspector& processes, const DesktopApplications& applications,
               const OwnApplication& own) {
    // Far more than any real launcher chain; bounds a table that loops.
    constexpr int maximumSteps = 64;
    pid_t current = forwarder;
    for (int step = 0; step < maximumSteps; ++step) {
        const auto parent = processes.parentID(current);
        if (!parent || *parent <= 1) return {};
        const auto name = processes.name(*parent).value_or("");
        const auto path = processes.executablePath(*parent).value_or("");
        if (name.empty() && path.empty()) return {};
        if (isSubreaper(name, path)) return {};
        auto found = facts(*parent, processes, applications, own);
        if (found.app && found.app->handlesWeb) return browserProcess(*parent, std::move(found), processes);
        // A launcher: an open tool, or a shell that runs a command line or a script (its
        // arguments unknown: it has exited, and judging what started it is never more lenient).
        const auto arguments = processes.arguments(*parent);
        const bool launcher =
            isOpenTool(name, path) || (isShell(name, path) && (!arguments || runsCommandOrScript(*arguments)));
        if (!launcher) return {parent, std::move(found)};
        current = *parent;
    }
    return {};
}

} // namespace lumivale::URLSenderResolver
