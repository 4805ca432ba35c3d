#include "LumivaleApp/URLIntake/XDGDesktopApplications.h"

#include "LumivaleApp/URLIntake/LauncherScript.h"
#include "LumivaleAppKit/DesktopEntries/DesktopEntry.h"
#include "LumivaleController/Commands/URLSenderResolver.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <set>

namespace lumivale::app {

namespace {

constexpr std::string_view webTypes[] = {"x-scheme-handler/http", "x-scheme-handler/https"};

std::vector<std::string> split(std::string_view text, char separator) {
    std::vector<std::string> parts;
    while (!text.empty()) {
        const auto at = text.find(separator);
        if (const auto part = text.substr(0, at); !part.empty()) parts.emplace_back(part);
        if (at == std::string_view::npos) break;
        text.remove_prefix(at + 1);
    }
    return parts;
}

std::optional<std::string> readSmallFile(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
    const auto size = std::filesystem::file_size(path, error);
    if (error || size > XDGDesktopApplications::maximumFileSize) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text(size, '\0');
    in.read(text.data(), static_cast<std::streamsize>(size));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

// A desktop ID is one file name without its ".desktop"; anything else names no entry.
bool isDesktopID(std::string_view id) {
    return !id.empty() && id != "." && id != ".." && id.find('/') == std::string_view::npos &&
           id.find('\0') == std::string_view::npos;
}

bool isTrue(const std::map<std::string, std::string>& entry, const std::string& key) {
    const auto found = entry.find(key);
    return found != entry.end() && found->second == "true";
}

bool listsWebType(const std::string& mimeTypes) {
    const auto types = split(mimeTypes, ';');
    return std::any_of(types.begin(), types.end(), [](const std::string& type) {
        return std::find(std::begin(webTypes), std::end(webTypes), type) != std::end(webTypes);
    });
}

} // namespace

XDGDesktopApplications::Roots XDGDesktopApplications::roots(const UserFolders& user,
                                                            const std::optional<std::string>& currentDesktop,
                                                            const std::optional<std::string>& searchPath,
                                                            std::string messagesLocale) {
    Roots roots;
    roots.messagesLocale = std::move(messagesLocale);
    roots.dataDirs.push_back(user.dataHome);
    roots.dataDirs.insert(roots.dataDirs.end(), user.dataDirectories.begin(), user.dataDirectories.end());
    roots.configDirs.push_back(user.configHome);
    roots.configDirs.insert(roots.configDirs.end(), user.configDirectories.begin(), user.configDirectories.end());
    for (auto desktop : split(currentDesktop.value_or(""), ':')) {
        std::transform(desktop.begin(), desktop.end(), desktop.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        roots.currentDesktops.push_back(std::move(desktop));
    }
    roots.searchPath = UserFolders::searchList(searchPath, "/usr/local/bin:/usr/bin:/bin");
    return roots;
}

XDGDesktopApplications::Associations XDGDesktopApplications::webAssociations() const {
    // The files in order of precedence: the first file that says something of an ID decides.
    std::vector<std::filesystem::path> files;
    for (const auto& folder : roots_.configDirs) {
        for (const auto& desktop : roots_.currentDesktops) files.push_back(folder / (desktop + "-mimeapps.list"));
        files.push_back(folder / "mimeapps.list");
    }
    for (const auto& folder : roots_.dataDirs) {
        for (const auto& desktop : roots_.currentDesktops)
            files.push_back(folder / "applications" / (desktop + "-mimeapps.list"));
        files.push_back(folder / "applications" / "mimeapps.list");
    }
    Associations associations;
    for (const auto& file : files) {
        const auto text = readSmallFile(file);
        if (!text) continue;
        const auto note = [&](std::string_view groupName, bool added) {
            const auto group = DesktopEntry::group(*text, groupName);
            if (!group) return;
            for (const auto type : webTypes) {
                const auto found = group->find(std::string(type));
                if (found == group->end()) continue;
                for (auto id : split(found->second, ';')) {
                    if (!id.ends_with(".desktop")) continue;
                    id.resize(id.size() - 8);
                    associations.web.try_emplace(id, added);
                }
            }
        };
        // Within one file a removal outweighs an addition of the same ID.
        note("Removed Associations", false);
        note("Default Applications", true);
        note("Added Associations", true);
    }
    return associations;
}

bool XDGDesktopApplications::handlesWeb(const std::string& id, const std::map<std::string, std::string>& entry,
                                        const Associations& associations) const {
    if (const auto found = associations.web.find(id); found != associations.web.end()) return found->second;
    const auto mimeTypes = entry.find("MimeType");
    return mimeTypes != entry.end() && listsWebType(mimeTypes->second);
}

std::optional<DesktopApplications::Entry> XDGDesktopApplications::entry(std::string_view applicationID) const {
    if (!isDesktopID(applicationID)) return std::nullopt;
    const std::string id(applicationID);
    for (const auto& folder : roots_.dataDirs) {
        const auto text = readSmallFile(folder / "applications" / (id + ".desktop"));
        if (!text) continue;
        const auto group = DesktopEntry::mainGroup(*text);
        // The first entry of an ID hides the later ones, also when it is hidden itself (deleted).
        if (!group || isTrue(*group, "Hidden")) return std::nullopt;
        Entry result;
        result.name = DesktopEntry::localizedValue(*group, "Name", roots_.messagesLocale);
        result.handlesWeb = handlesWeb(id, *group, webAssociations());
        return result;
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> XDGDesktopApplications::find(const std::string& program) const {
    std::error_code error;
    if (program.find('/') != std::string::npos) {
        if (program.front() != '/') return std::nullopt;
        return std::filesystem::path(program);
    }
    for (const auto& folder : roots_.searchPath) {
        auto candidate = folder / program;
        if (std::filesystem::is_regular_file(candidate, error)) return candidate;
    }
    return std::nullopt;
}

bool XDGDesktopApplications::runs(const std::string& program, std::string_view executablePath,
                                  const std::filesystem::path& executable, int depth, int& budget) const {
    if (budget-- <= 0) return false;
    const auto found = find(program);
    if (!found) return false;
    // /snap/bin/<snap>[.<app>] is a link to the snap launcher, which runs the snap's own files.
    const std::string_view snapBin = "/snap/bin/";
    if (found->native().starts_with(snapBin)) {
        const auto command = found->native().substr(snapBin.size());
        const auto snap = command.substr(0, command.find('.'));
        return !snap.empty() && command.find('/') == std::string::npos &&
               executablePath.starts_with("/snap/" + snap + "/");
    }
    std::error_code error;
    const auto resolved = std::filesystem::weakly_canonical(*found, error);
    if (error) return false;
    // Shells, env and the open tools run any program; none of them is a browser's own.
    for (const auto& path : {found->string(), resolved.string()})
        if (URLSenderResolver::isShell("", path) || URLSenderResolver::isOpenTool("", path) || path.ends_with("/env"))
            return false;
    if (resolved == executable) return true;
    if (depth >= maximumWrapperDepth) return false;
    const auto text = readSmallFile(resolved);
    if (!text || !text->starts_with("#!")) return false;
    for (const auto& target : LauncherScript::execTargets(*text, found->string()))
        if (runs(target, executablePath, executable, depth + 1, budget)) return true;
    return false;
}

bool XDGDesktopApplications::runs(const std::map<std::string, std::string>& entry, std::string_view executablePath,
                                  const std::filesystem::path& executable) const {
    int budget = maximumProgramsPerEntry;
    if (const auto tryExec = entry.find("TryExec"); tryExec != entry.end() && !tryExec->second.empty())
        if (runs(tryExec->second, executablePath, executable, 0, budget)) return true;
    const auto exec = entry.find("Exec");
    if (exec == entry.end()) return false;
    const auto arguments = DesktopEntry::execArguments(exec->second);
    if (!arguments) return false;
    const auto program = LauncherScript::skipEnv(*arguments);
    return program < arguments->size() && runs((*arguments)[program], executablePath, executable, 0, budget);
}

std::optional<DesktopApplications::WebBrowser>
XDGDesktopApplications::webBrowser(std::string_view executablePath) const {
    if (executablePath.empty() || executablePath.front() != '/') return std::nullopt;
    std::error_code error;
    const auto executable = std::filesystem::weakly_canonical(std::filesystem::path(executablePath), error);
    if (error) return std::nullopt;
    const auto associations = webAssociations();
    std::set<std::string> seen;
    for (const auto& folder : roots_.dataDirs) {
        std::filesystem::directory_iterator files(folder / "applications", error);
        if (error) continue;
        std::size_t count = 0;
        for (const auto& file : files) {
            if (++count > maximumEntriesPerFolder) break;
            const auto filename = file.path().filename().string();
            if (!filename.ends_with(".desktop")) continue;
            const auto id = filename.substr(0, filename.size() - 8);
            if (!seen.insert(id).second) continue; // an earlier folder's entry of the ID decides
            const auto text = readSmallFile(file.path());
            if (!text) continue;
            const auto group = DesktopEntry::mainGroup(*text);
            if (!group || isTrue(*group, "Hidden") || !handlesWeb(id, *group, associations)) continue;
            if (!runs(*group, executablePath, executable)) continue;
            return WebBrowser{.id = id, .name = DesktopEntry::localizedValue(*group, "Name", roots_.messagesLocale)};
        }
    }
    return std::nullopt;
}

} // namespace lumivale::app
