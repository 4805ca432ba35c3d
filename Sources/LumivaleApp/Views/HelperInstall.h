// The command a user can paste into a terminal to install the helper by hand. It is pasted into a
// root shell, so every path in it comes out as exactly one shell word whatever characters it holds.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace lumivale::app::HelperInstall {

// The word as one shell word, by the same rule as the hook commands (shellQuote):
// unchanged when a shell reads it literally as it stands, otherwise in single quotes with each single
// quote written as '\''. The empty word becomes '' so that it stays an argument.
std::string quote(std::string_view word);

// Where the install script and the helper program lie when the application runs from an
// installation that carries them.
struct InstallFiles {
    std::filesystem::path script;
    std::filesystem::path helper;
};

// What to run from a source checkout when the application carries no install script.
inline constexpr std::string_view buildTreeCommand = "scripts/build-app.sh && sudo scripts/install-dev-helper.sh";

// "sudo <script> <helper>", both quoted; the build-tree command without installed files.
std::string installCommand(const std::optional<InstallFiles>& files);

} // namespace lumivale::app::HelperInstall
