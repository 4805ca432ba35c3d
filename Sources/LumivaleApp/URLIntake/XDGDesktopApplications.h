// The desktop's application registry as freedesktop.org defines it: desktop entries in the
// "applications" folders of $XDG_DATA_HOME and $XDG_DATA_DIRS (the first entry of an ID wins), and
// the associations of the mimeapps.list files. An application opens web links when its entry
// lists x-scheme-handler/http or x-scheme-handler/https in MimeType, or a mimeapps.list names it as
// default or added handler of either, unless a mimeapps.list removes it again. Every question
// reads the files afresh; files and folders are read only up to fixed sizes, so a hostile entry
// cannot stall the application.
#pragma once

#include "LumivaleController/Commands/DesktopApplications.h"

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
    };

    static constexpr std::size_t maximumFileSize = 256 * 1024;
    static constexpr std::size_t maximumEntriesPerFolder = 4096;

    explicit XDGDesktopApplications(Roots roots) : roots_(std::move(roots)) {}
    // The roots of this process's environment, with the XDG base-directory defaults.
    static Roots liveRoots();

    std::optional<Entry> entry(std::string_view applicationID) const override;
    bool isWebBrowserExecutable(std::string_view executablePath) const override;

private:
    struct Associations {
        std::map<std::string, bool> web; // desktop ID → added (true) or removed (false)
    };
    Associations webAssociations() const;
    bool handlesWeb(const std::string& id, const std::map<std::string, std::string>& entry,
                    const Associations& associations) const;
    std::optional<std::filesystem::path> program(const std::map<std::string, std::string>& entry) const;

    Roots roots_;
};

} // namespace lumivale::app
