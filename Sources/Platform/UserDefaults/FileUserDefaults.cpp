#include "Platform/UserDefaults/FileUserDefaults.h"

#include "Platform/FileSystem/AtomicFile.h"
#include "Platform/FileSystem/FileRead.h"
#include "Platform/FileSystem/KeepAside.h"
#include "Platform/SystemError/ErrnoText.h"

#include <cerrno>
#include <optional>
#include <string>

namespace lumivale::defaults {

namespace {

// Like every reader of the user's files: regular files only, of a bounded size, opened without
// waiting, so that a FIFO, a device or a huge file at the path costs nothing. Such a file is odd:
// it reads as no document and is kept aside before the next write.
FileRead readFile(FileSystem& files, const std::filesystem::path& path) {
    return readBounded(files, path, FileUserDefaults::maximumFileSize);
}

std::optional<json::Value> parseDocument(const std::string& bytes) {
    try {
        auto document = json::parse(bytes);
        if (document.is_object()) return document;
    } catch (const json::DecodingError&) {
    }
    return std::nullopt;
}

// Preferences are the user's own: missing folders on the way are made private.
void makeFolders(const std::filesystem::path& folder) {
    if (auto error = createPrivateFolders(folder)) throw UserDefaultsError(error->what());
}

void replaceAtomically(const std::filesystem::path& file, std::string_view bytes, unsigned permissions) {
    AtomicFile::write(bytes, file, static_cast<std::uint16_t>(permissions));
}

} // namespace

FileUserDefaults::FileUserDefaults(std::filesystem::path file, AtomicWriter writer, FileSystem& files)
    : file_(std::move(file)), writer_(writer ? std::move(writer) : AtomicWriter(replaceAtomically)), files_(files) {}

json::Value FileUserDefaults::dictionary() const {
    const std::lock_guard lock(cacheMutex_);
    // Stamped before the read: a change during the read leaves a stamp that no longer matches.
    const auto stamp = files_.stamp(file_);
    if (!stamp) {
        cached_.reset();
        return json::Value::object();
    }
    if (cached_ && cached_->stamp == *stamp) return cached_->document;
    const auto read = readFile(files_, file_);
    auto document = read.status == ReadStatus::ok ? parseDocument(read.bytes).value_or(json::Value::object())
                                                  : json::Value::object();
    // A read that failed (held by another program, say) is tried again next time.
    if (read.status == ReadStatus::failed) cached_.reset();
    else cached_ = Cached{*stamp, document};
    return document;
}

std::optional<json::Value> FileUserDefaults::object(std::string_view key) const {
    const auto document = dictionary();
    const auto member = document.find(key);
    if (member == document.end()) return std::nullopt;
    return *member;
}

json::Value FileUserDefaults::documentForUpdate() const {
    const auto read = readFile(files_, file_);
    switch (read.status) {
    case ReadStatus::missing:
        return json::Value::object();
    case ReadStatus::failed:
        throw UserDefaultsError(failedTo("read", file_.native(), read.reason));
    case ReadStatus::odd:
        break;
    case ReadStatus::ok:
        if (auto document = parseDocument(read.bytes)) return *document;
        break;
    }
    if (auto kept = keepAside(file_); !kept.ok())
        throw UserDefaultsError(failedTo("move", "the unreadable " + file_.string() + " aside", kept.error().reason()));
    return json::Value::object();
}

void FileUserDefaults::write(const json::Value& document) const {
    std::string bytes;
    try {
        bytes = json::writePretty(document) + "\n";
    } catch (const json::EncodingError& error) {
        throw UserDefaultsError(failedTo("write", file_.native(), error.what()));
    }
    makeFolders(file_.parent_path());
    {
        const std::lock_guard lock(cacheMutex_);
        cached_.reset();
    }
    try {
        writer_(file_, bytes, 0600);
    } catch (const std::exception& error) {
        throw UserDefaultsError(error.what());
    }
}

void FileUserDefaults::set(std::string_view key, json::Value value) {
    auto document = documentForUpdate();
    document[std::string(key)] = std::move(value);
    write(document);
}

void FileUserDefaults::remove(std::string_view key) {
    auto document = documentForUpdate();
    if (document.erase(std::string(key)) == 0) return;
    write(document);
}

void FileUserDefaults::setDictionary(const json::Value& dictionary) {
    if (!dictionary.is_object()) throw UserDefaultsError("Cannot write " + file_.string() + ": not a dictionary");
    static_cast<void>(documentForUpdate());
    write(dictionary);
}

} // namespace lumivale::defaults
