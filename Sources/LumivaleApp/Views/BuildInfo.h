// The application's version and build number as the About tab shows them. The values come from the
// build settings; an unset version falls back to the product version shared by both programs, an
// unset build number to "dev".
#pragma once

#include <optional>
#include <string>

namespace lumivale::app {

struct BuildInfo {
    std::optional<std::string> shortVersion;
    std::optional<std::string> buildNumber;

    // The values compiled into this program.
    static BuildInfo current();

    std::string shortVersionOrDefault() const;
    std::string buildNumberOrDefault() const;
};

} // namespace lumivale::app
