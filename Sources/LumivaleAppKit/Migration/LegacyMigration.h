// Taking over the predecessor product's data: at every launch, its preferences domain and its
// history file are copied to the application's own as long as those do not exist yet, so a user
// who switches keeps settings and history. Nothing of the predecessor is changed, and nothing of
// the application's own is ever overwritten. It also tells whether the predecessor's privileged
// helper is still installed.
#pragma once

#include "LumivaleAppKit/Migration/DefaultsDomainStore.h"
#include "Platform/FileSystem/UserFolders.h"
#include "Platform/SystemLog/Logger.h"

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace lumivale::LegacyMigration {

// The predecessor's helper: its systemd unit as its package or an administrator installed it, and
// its executable.
const std::array<std::string, 3>& legacyHelperPaths();

// Keys that belong to the system rather than to the application; they never make a domain count
// as the application's own, and the predecessor's replace the application's.
bool isSystemKey(std::string_view key);

// Copies both into the stores under the user's folders; logs what it copied. Never fails.
void runAtLaunch(const UserFolders& folders, std::shared_ptr<LogSink> logSink = nullptr);

// Whether preferences were copied to the domain `to`. A domain that cannot be written is logged.
bool migrateDefaults(DefaultsDomainStore& store, std::string_view to, const Logger& logger);

// The domain to write, or absent when nothing is to be migrated: the predecessor's domain absent
// or empty, or the application's domain holding a key of its own.
std::optional<json::Value> defaultsToMigrate(const std::optional<json::Value>& legacy,
                                             const std::optional<json::Value>& current);

// Whether applicationSupport/<predecessor folder>/history.json was copied to
// applicationSupport/folder/history.json, which must not exist; a failure is logged and tried again
// at the next launch.
bool migrateHistory(const std::filesystem::path& applicationSupport, std::string_view folder, const Logger& logger);

bool legacyHelperInstalled(const std::function<bool(const std::string&)>& fileExists);

} // namespace lumivale::LegacyMigration
