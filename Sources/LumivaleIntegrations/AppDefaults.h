// Which preferences domain object a process uses for a domain: its own standard defaults when the
// domain is its own bundle identifier, otherwise the suite of that domain. On Linux every domain is
// one file in the product's folder of the user's configuration folder, written with AtomicFile.
#pragma once

#include "Platform/UserDefaults/DefaultsFolder.h"
#include "Platform/UserDefaults/UserDefaults.h"

#include <memory>
#include <optional>
#include <string_view>

namespace lumivale::AppDefaults {

// The user's configuration folder/<bundle id>.
defaults::DefaultsFolder folder(const UserFolders& folders);
// This process's standard defaults: the domain named by the bundle identifier; null when the
// user's configuration folder is unknown.
std::shared_ptr<defaults::UserDefaults> standard(const defaults::DefaultsFolder& folder);

// `standard` when mainBundleID is present and equal to the domain; otherwise the domain's suite
// (null when it cannot be had: no configuration folder, or a domain that is no plain file name).
std::shared_ptr<defaults::UserDefaults> forDomain(std::string_view domain, std::optional<std::string_view> mainBundleID,
                                                  std::shared_ptr<defaults::UserDefaults> standard,
                                                  const defaults::DefaultsFolder& folder);

} // namespace lumivale::AppDefaults
