// What the desktop's application registry says about an application: its name and whether it is
// registered to open web links. The Linux implementation reads the XDG desktop entries and
// mimeapps.list files; tests use a table.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lumivale {

class DesktopApplications {
public:
    struct Entry {
        std::optional<std::string> name;
        bool handlesWeb = false; // registered for x-scheme-handler/http or x-scheme-handler/https
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    // An application registered to open web links, found by the program it runs.
    struct WebBrowser {
        std::string id; // the desktop application ID
        std::optional<std::string> name;
        friend bool operator==(const WebBrowser&, const WebBrowser&) = default;
    };

    virtual ~DesktopApplications() = default;
    // The desktop entry of an application ID ("org.mozilla.firefox" for org.mozilla.firefox.desktop).
    virtual std::optional<Entry> entry(std::string_view applicationID) const = 0;
    // The application registered to open web links whose program the executable is, for a browser
    // that runs outside an application scope (started from a terminal, or by a desktop that makes
    // no scopes), however its entry starts it.
    virtual std::optional<WebBrowser> webBrowser(std::string_view executablePath) const = 0;
};

} // namespace lumivale
