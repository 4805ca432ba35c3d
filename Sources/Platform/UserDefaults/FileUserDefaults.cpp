#include "Platform/UserDefaults/FileUserDefaults.h"
#include "Platform/SystemError/ErrnoText.h"

#include "Platform/FileSystem/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

namespace lumivale::defaults {

namespace {

std::string reason() { return errnoText(errno); }

enum class ReadStatus { ok, missing, failed };

ReadStatus readFile(const std::filesystem::path& path, std::string& bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? ReadStatus::missing : ReadStatus::failed;
    bytes.clear();
    char buffer[16384];
    ReadStatus status = ReadStatus::ok;
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count > 0) {
            bytes.append(buffer, static_cast<std::size_t>(count));
        } else if (count == 0) {
            break;
        } else if (errno != EINTR) {
            status = ReadStatus::failed;
            break;
        }
    }
    const int savedErrno = errno;
    ::close(fd);
    errno = savedErrno;
    return status;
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

FileUserDefaults::FileUserDefaults(std::filesystem::path file, AtomicWriter writer)
    : file_(std::move(file)), writer_(writer ? std::move(writer) : AtomicWriter(replaceAtomically)) {}

json::Value FileUserDefaults::dictionary() const {
    std::string bytes;
    if (readFile(file_, bytes) != ReadStatus::ok) return json::Value::object();
    return parseDocument(bytes).value_or(json::Value::object());
}

std::optional<json::Value> FileUserDefaults::object(std::string_view key) const {
    const auto document = dictionary();
    const auto member = document.find(key);
    if (member == document.end()) return std::nullopt;
    return *member;
}

json::Value FileUserDefaults::documentForUpdate() const {
    std::string bytes;
    switch (readFile(file_, bytes)) {
    case ReadStatus::missing:
        return json::Value::object();
    case ReadStatus::failed:
        throw UserDefaultsError("Failed to read " + file_.string() + ": " + reason());
    case ReadStatus::ok:
        break;
    }
    if (auto document = parseDocument(bytes)) return *document;
    const std::filesystem::path aside = file_.string() + ".corrupt";
    if (::rename(file_.c_str(), aside.c_str()) != 0)
        throw UserDefaultsError("Failed to move the unreadable " + file_.string() + " aside: " + reason());
    return json::Value::object();
}

void FileUserDefaults::write(const json::Value& document) const {
    std::string bytes;
    try {
        bytes = json::writePretty(document) + "\n";
    } catch (const json::EncodingError& error) {
        throw UserDefaultsError("Cannot write " + file_.string() + ": " + error.what());
    }
    makeFolders(file_.parent_path());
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
