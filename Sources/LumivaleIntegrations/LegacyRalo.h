// The identifiers of the predecessor product Ralo, which this product replaces, and the removal of
// a command-line tool link named after the predecessor's tool that points into either product's
// application bundle.
#pragma once

#include <filesystem>
#include <string_view>

namespace lumivale::LegacyRalo {

inline constexpr std::string_view cliName = "ralo";
inline constexpr std::string_view bundleID = "org.ralo.Ralo";
inline constexpr std::string_view helperLabel = "org.ralo.Ralo.helper";
inline constexpr std::string_view supportFolderName = bundleID;
inline constexpr std::string_view defaultsKeyPrefix = "Ralo";

// The last component is one of the tool names "ralo" or "lumivale" and another component is one of
// the bundle names "Ralo.app", "Rálo.app" or "Lumivale.app" (both exact, case-sensitive).
bool isAppBundleCLI(std::string_view path);

// Removes binDir/ralo when it is a symbolic link whose stored target (not resolved) passes
// isAppBundleCLI; true only when the link itself was removed. Reports no error.
bool removeStaleCLILink(const std::filesystem::path& binDir) noexcept;

} // namespace lumivale::LegacyRalo
