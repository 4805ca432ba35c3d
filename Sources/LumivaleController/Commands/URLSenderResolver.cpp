#include "LumivaleController/Commands/URLSenderResolver.h"

#include <array>
#include <vector>

namespace lumivale::URLSenderResolver {

namespace {

// The programs the desktop runs between a program that opens a link and its handler.
constexpr std::array<std::string_view, 21> openTools{"xdg-open",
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
                                                     "xdg-desktop-portal-lxqt"};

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
        for (auto component = components.rbegin(); component != components.rend(); ++component)
            if (auto id = applicationIDOfUnit(*component)) return id;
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

SenderProcessFacts facts(pid_t pid, const process::ProcessInspector& processes,
                         const DesktopApplications& applications) {
    SenderProcessFacts result;
    result.liveness = processes.liveness(pid);
    result.processName = processes.name(pid);
    result.executablePath = processes.executablePath(pid);
    if (result.liveness != SenderProcessFacts::Liveness::running) return result;

    // The application's own process is the one its launcher put into the application's scope:
    // its parent lies outside. Processes it starts inside (a terminal's shells) are not the
    // application itself.
    if (const auto groups = processes.controlGroups(pid)) {
        if (auto id = applicationID(*groups)) {
            const auto parent = processes.parentID(pid);
            const auto parentGroups = parent ? processes.controlGroups(*parent) : std::nullopt;
            if (!parentGroups || *parentGroups != *groups) {
                const auto entry = applications.entry(*id);
                result.app = SenderProcessFacts::App{.bundleID = std::move(*id),
                                                     .name = entry ? entry->name : std::nullopt,
                                                     .handlesWeb = entry && entry->handlesWeb};
                return result;
            }
        }
    }
    // A web browser started outside any application scope, from a terminal for instance.
    if (result.executablePath && applications.isWebBrowserExecutable(*result.executablePath))
        result.app = SenderProcessFacts::App{.bundleID = std::nullopt, .name = result.processName, .handlesWeb = true};
    return result;
}

Located locate(pid_t forwarder, const process::ProcessInspector& processes, const DesktopApplications& applications) {
    // Far more than any real launcher chain; bounds a table that loops.
    constexpr int maximumSteps = 64;
    const auto launcherAt = [&](pid_t pid) {
        const auto name = processes.name(pid).value_or("");
        const auto path = processes.executablePath(pid).value_or("");
        return isOpenTool(name, path);
    };

    std::optional<pid_t> current = forwarder;
    for (int step = 0; step < maximumSteps; ++step) {
        const auto parent = processes.parentID(*current);
        if (!parent || *parent <= 1) return {};
        const auto name = processes.name(*parent);
        const auto path = processes.executablePath(*parent);
        if (!name && !path) return {};
        const auto liveness = processes.liveness(*parent);
        if (liveness == SenderProcessFacts::Liveness::running) {
            if (isSubreaper(name.value_or(""), path.value_or(""))) return {};
            if (isOpenTool(name.value_or(""), path.value_or(""))) {
                current = parent;
                continue;
            }
            if (isShell(name.value_or(""), path.value_or(""))) {
                // A shell counts as a launcher when an open tool ran it (through further shells).
                std::optional<pid_t> above = processes.parentID(*parent);
                int depth = 0;
                while (above && *above > 1 && depth++ < maximumSteps &&
                       isShell(processes.name(*above).value_or(""), processes.executablePath(*above).value_or("")))
                    above = processes.parentID(*above);
                if (above && *above > 1 && launcherAt(*above)) {
                    current = above;
                    continue;
                }
            }
        }
        return {parent, facts(*parent, processes, applications)};
    }
    return {};
}

} // namespace lumivale::URLSenderResolver
