// What the application was started with, read with Qt's command-line parser: a lumivale:// URL
// handed over by the desktop (the x-scheme-handler entry runs "lumivale-app %u"), and the options
// that open windows at launch. An option matches only when an argument names it exactly.
// "--simulated-machine <folder>" runs the application against a simulated laptop and the
// demonstration helper serving it (demo and tests).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumivale::app {

struct LaunchArguments {
    std::vector<std::string> all;     // program path included
    std::vector<std::string> options; // the window options given, as written below
    std::optional<std::string> url;
    std::optional<std::string> simulatedMachine;

    static LaunchArguments parse(int argc, const char* const* argv);
    bool has(std::string_view option) const;
};

inline constexpr std::string_view showOnboardingOption = "-LumivaleShowOnboarding";
inline constexpr std::string_view previewMenuOption = "-LumivalePreviewMenu";
inline constexpr std::string_view showSettingsOption = "-LumivaleShowSettings";
inline constexpr std::string_view showHistoryOption = "-LumivaleShowHistory";
inline constexpr std::string_view simulatedMachineOption = "--simulated-machine";

} // namespace lumivale::app
