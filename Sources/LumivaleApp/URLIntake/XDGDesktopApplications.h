// The desktop's application registry as freedesktop.org defines it: desktop entries in the
// "applications" folders of $XDG_DATA_HOME and $XDG_DATA_DIRS (the first entry of an ID wins), and
// the associations of the mimeapps.list files. An application opens web links when its entry
// lists x-scheme-handler/http or x-scheme-handler/https in MimeType, or a mimeapps.list names it as
// default or added handler of either, unless a mimeapps.list removes it again. Every question
// reads the files afresh; files and folders are read only up to fixed sizes, so a hostile entry
// cannot stall the application.
#pragma once

#include "LumivaleController/Commands/DesktopApplications.h"
#include "Platform/FileSystem/UserFolders.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lumivale::app {

class XDGDesktopApplications final : public DesktopApplications {
public:
    struct Roots {
        std::vector<std::filesystem::path> dataDirs;   // $XDG_DATA_HOME first, then $XDG_DATA_DIRS
        std::vector<std::filesystem::path> configDirs; // $XDG_CONFIG_HOME first, then $XDG_CONFIG_DIRS
        std::vector<std::string> currentDesktops;      // $XDG_CURRENT_DESKTOP, lower-cased
        std::vector<std::filesystem::path> searchPath; // $PATH, for Exec programs without a folder
        std::string messagesLocale;                    // picks the entries' localized names ("cs_CZ.UTF-8")
    };

    static constexpr std::size_t maximumFileSize = 256 * 1024;
    static constexpr std::size_t maximumEntriesPerFolder = 4096;
    // A launcher script that execs another one: Exec → /usr/bin/x → /opt/x/x.sh → /opt/x/x-bin.
    static constexpr int maximumWrapperDepth = 3;
    // Programs looked at for one entry, scripts and what they exec included: bounds the files a
    // hostile entry makes us read.
    static constexpr int maximumProgramsPerEntry = 16;

    explicit XDGDesktopApplications(Roots roots) : roots_(std::move(roots)) {}
    // The roots of the user's folders, the session's $XDG_CURRENT_DESKTOP and $PATH (with the XDG
    // defaults for a path that is not set), and the messages locale the application's texts follow.
    static Roots roots(const UserFolders& folders, const std::optional<std::string>& currentDesktop,
                       const std::optional<std::string>& searchPath, std::string messagesLocale);

    std::optional<Entry> entry(std::string_view applicationID) const override;
    // The program of an entry is the first word of its Exec line past an `env` with its
    // assignments, or its TryExec, found on the search path; when that is a launcher script, also
    // the programs it execs (LauncherScript), and so on a few levels down; for a snap's launcher
    // (/snap/bin/<snap>), any executable of that snap.
    std::optional<WebBrowser> webBrowser(std::string_view executablePath) const override;

private:
    struct Associations {
        std::map<std::string, bool> web; // desktop ID → added (true) or removed (false)
    };
    Associations webAssociations() const;
    bool handlesWeb(const std::string& id, const std::map<std::string, std::string>& entry,
                    const Associations& associations) const;
    // Whether the entry, or the program named `program` (`depth` scripts down, within the
    // entry's budget of programs), runs the executable (as the process reports it, and resolved).
    bool runs(const std::map<std::string, std::string>& entry, std::string_view executablePath,
              const std::filesystem::path& executable) const;
    bool runs(const std::string& program, std::string_view executablePath, const std::filesystem::path& executable,
              int depth, int& budget) const;
    // An absolute path as it is, a bare name on the search path.
    std::optional<std::filesystem::path> find(const std::string& program) const;

    Roots roots_;
};

} // namespace lumivale::app
