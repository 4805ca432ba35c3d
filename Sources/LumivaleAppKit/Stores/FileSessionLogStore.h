// The history of finished holds in history.json in the application's data folder. Never fails: a
// missing or unreadable file gives an empty history of capacity 200; an unreadable one is moved
// aside to "history.json.corrupt" (or the next free kept name) before the next save replaces it;
// failed saves are dropped and logged.
#pragma once

#include "LumivaleAppKit/Stores/WriteFailureLog.h"
#include "LumivaleController/Ports/SessionLogStore.h"
#include "LumivaleCore/SessionLog.h"
#include "Platform/FileSystem/FileSystem.h"
#include "Platform/FileSystem/UserFolders.h"

#include <filesystem>
#include <memory>
#include <optional>

namespace lumivale {

class FileSessionLogStore final : public SessionLogStore {
public:
    // A history larger than this is not the application's; it is treated as unreadable.
    static constexpr std::size_t maximumFileSize = 16 * 1024 * 1024;

    // The user's history: supportDirectory/history.json.
    static std::filesystem::path location(const UserFolders& folders);

    // Files are read and written through `fileSystem`.
    explicit FileSessionLogStore(std::filesystem::path url, std::shared_ptr<LogSink> logSink = nullptr,
                                 FileSystem& fileSystem = linuxFileSystem());

    const std::filesystem::path& url() const { return url_; }

    SessionLog load() override;
    // Pretty-printed, sorted keys, ISO 8601 dates; replaced atomically with mode 0600.
    void save(const SessionLog& log) override;

private:
    std::filesystem::path url_;
    FileSystem& fileSystem_;
    Logger logger_;
    WriteFailureLog failures_;
    bool keepAsideBeforeSave_ = false;
};

} // namespace lumivale
