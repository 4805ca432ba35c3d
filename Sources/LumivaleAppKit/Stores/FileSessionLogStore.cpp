#include "LumivaleAppKit/Stores/FileSessionLogStore.h"

#include "LumivaleAppKit/Stores/StoreFile.h"
#include "LumivaleAppKit/Stores/StoreLogging.h"
#include "LumivaleCore/SessionLogCoding.h"
#include "LumivaleXPC/LumivaleBuildConfig.h"

namespace lumivale {

std::filesystem::path FileSessionLogStore::location(const UserFolders& folders) {
    return LumivaleBuildConfig::supportDirectory(folders) / "history.json";
}

FileSessionLogStore::FileSessionLogStore(std::filesystem::path url, std::shared_ptr<LogSink> logSink,
                                         FileSystem& fileSystem)
    : url_(std::move(url)), fileSystem_(fileSystem), logger_(storesLogger(logSink)), failures_(storesLogger(logSink)) {}

SessionLog FileSessionLogStore::load() {
    auto file = StoreFile::read(url_, maximumFileSize, fileSystem_);
    if (!file.ok()) {
        logger_.error("{}; starting with an empty history", file.error().what());
        keepAsideBeforeSave_ = true;
        return SessionLog(SessionLog::defaultCapacity);
    }
    if (!file.value()) return SessionLog(SessionLog::defaultCapacity);
    try {
        return sessionLogFromJSON(json::parse(*file.value()), json::DateCoding::iso8601);
    } catch (const json::DecodingError& error) {
        logger_.error("{}; starting with an empty history", failedTo("decode", url_.native(), error.what()));
        keepAsideBeforeSave_ = true;
        return SessionLog(SessionLog::defaultCapacity);
    }
}

void FileSessionLogStore::save(const SessionLog& log) {
    std::string bytes;
    try {
        bytes = log.historyFileText();
    } catch (const json::EncodingError& error) {
        failures_.record(failedTo("encode", "the history", error.what()), url_.string());
        return;
    }
    if (keepAsideBeforeSave_) {
        const auto kept = StoreFile::keepAside(url_, fileSystem_);
        if (!kept.ok()) {
            // Writing now would destroy the only copy of the unreadable history.
            failures_.record(kept.error().what(), url_.string());
            return;
        }
        keepAsideBeforeSave_ = false;
        if (kept.value()) logger_.notice("Kept the unreadable history as {}", kept.value()->string());
    }
    failures_.record(StoreFile::write(url_, bytes, 0600, FolderUse::own, fileSystem_), url_.string());
}

} // namespace lumivale
