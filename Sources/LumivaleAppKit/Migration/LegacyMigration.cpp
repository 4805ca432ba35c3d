#include "LumivaleAppKit/Migration/LegacyMigration.h"

#include "LumivaleAppKit/Stores/FileSessionLogStore.h"
#include "LumivaleAppKit/Stores/StoreFile.h"
#include "LumivaleIntegrations/LegacyRalo.h"
#include "LumivaleXPC/LumivaleBuildConfig.h"

#include <algorithm>

namespace lumivale::LegacyMigration {

namespace {

constexpr std::array<std::string_view, 3> systemKeyPrefixes{"NS", "Apple", "com.apple."};
constexpr std::string_view ownPrefix = "Lumivale";

std::string migratedKey(const std::string& key) {
    if (key.starts_with(LegacyRalo::defaultsKeyPrefix))
        return std::string(ownPrefix) + key.substr(LegacyRalo::defaultsKeyPrefix.size());
    return key;
}

bool isEmptyDomain(const std::optional<json::Value>& domain) {
    return !domain || !domain->is_object() || domain->empty();
}

} // namespace

const std::array<std::string, 3>& legacyHelperPaths() {
    // The uninstall script of development builds removes the same files when it replaces the
    // predecessor's helper.
    static const std::array<std::string, 3> paths{
        "/usr/lib/systemd/system/" + std::string(LegacyRalo::helperLabel) + ".service",
        "/usr/libexec/" + std::string(LegacyRalo::helperLabel),
        "/etc/systemd/system/" + std::string(LegacyRalo::helperLabel) + ".service",
    };
    return paths;
}

bool isSystemKey(std::string_view key) {
    return std::any_of(systemKeyPrefixes.begin(), systemKeyPrefixes.end(),
                       [&](std::string_view prefix) { return key.starts_with(prefix); });
}

std::optional<json::Value> defaultsToMigrate(const std::optional<json::Value>& legacy,
                                             const std::optional<json::Value>& current) {
    if (isEmptyDomain(legacy)) return std::nullopt;
    json::Value merged = isEmptyDomain(current) ? json::Value::object() : *current;
    for (const auto& [key, value] : merged.items())
        if (!isSystemKey(key)) return std::nullopt;
    for (const auto& [key, value] : legacy->items()) {
        const auto newKey = migratedKey(key);
        if (merged.empty() || !merged.contains(newKey) || isSystemKey(newKey)) merged[newKey] = value;
    }
    return merged;
}

bool migrateDefaults(DefaultsDomainStore& store, std::string_view to, const Logger& logger) {
    const auto merged = defaultsToMigrate(store.persistentDomain(LegacyRalo::bundleID), store.persistentDomain(to));
    if (!merged) return false;
    try {
        store.setPersistentDomain(*merged, to);
    } catch (const defaults::UserDefaultsError& error) {
        logger.error("Preferences migration failed: {}", error.what());
        return false;
    }
    return true;
}

bool migrateHistory(const std::filesystem::path& applicationSupport, std::string_view folder, const Logger& logger) {
    const auto oldFile = applicationSupport / std::string(LegacyRalo::supportFolderName) / "history.json";
    const auto newFile = applicationSupport / std::string(folder) / "history.json";
    std::error_code ignored;
    if (std::filesystem::symlink_status(newFile, ignored).type() != std::filesystem::file_type::not_found) return false;
    const auto old = StoreFile::read(oldFile, FileSessionLogStore::maximumFileSize);
    if (!old.ok()) {
        logger.error("History migration failed: {}", old.error().what());
        return false;
    }
    if (!old.value()) return false;
    const auto created = StoreFile::createNew(newFile, *old.value());
    if (!created.ok()) {
        logger.error("History migration failed: {}", created.error().what());
        return false;
    }
    return created.value();
}

bool legacyHelperInstalled(const std::function<bool(const std::string&)>& fileExists) {
    const auto& paths = legacyHelperPaths();
    return std::any_of(paths.begin(), paths.end(), fileExists);
}

void runAtLaunch(const UserFolders& folders, std::shared_ptr<LogSink> logSink) {
    try {
        const Logger logger(LumivaleBuildConfig::bundleID(), "migration", std::move(logSink));
        FolderDomainStore store(folders.configHome);
        if (migrateDefaults(store, LumivaleBuildConfig::bundleID(), logger))
            logger.notice("Copied preferences from {}", LegacyRalo::bundleID);
        const auto support = LumivaleBuildConfig::supportDirectory(folders);
        if (migrateHistory(support.parent_path(), LumivaleBuildConfig::supportFolderName(), logger))
            logger.notice("Copied history from {}", LegacyRalo::supportFolderName);
    } catch (...) {
        // The launch goes on without the predecessor's data; the next launch tries again.
    }
}

} // namespace lumivale::LegacyMigration
