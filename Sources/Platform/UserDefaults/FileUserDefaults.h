// The Linux user defaults: one domain is one JSON document, written whole and atomically with mode
// 0600 at every change. Other processes' changes are seen at the next access: the document read
// last is kept with the file's stamp and read again only once the stamp changed, so that a view
// reading its settings every second opens nothing while nobody writes.
#pragma once

#include "Platform/FileSystem/FileSystem.h"
#include "Platform/UserDefaults/UserDefaults.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>

namespace lumivale::defaults {

// Replaces a file atomically with the given bytes and permission bits; throws on failure.
using AtomicWriter =
    std::function<void(const std::filesystem::path& file, std::string_view bytes, unsigned permissions)>;

class FileUserDefaults final : public UserDefaults {
public:
    // A document larger than this is not a preferences domain; it reads as none.
    static constexpr std::size_t maximumFileSize = 1024 * 1024;

    // An empty writer is the file layer's atomic replacement. `files` reads the document.
    explicit FileUserDefaults(std::filesystem::path file, AtomicWriter writer = {},
                              FileSystem& files = linuxFileSystem());

    const std::filesystem::path& file() const { return file_; }

    std::optional<json::Value> object(std::string_view key) const override;
    json::Value dictionary() const override;
    // A document that cannot be parsed, or anything but a regular file of at most maximumFileSize
    // at the path, is first kept aside as "<file>.corrupt" (KeepAside.h), so that writing a new value
    // loses nothing the user might still recover.
    void set(std::string_view key, json::Value value) override;
    void remove(std::string_view key) override;
    // One atomic write; an unparsable document is moved aside first, as by set().
    void setDictionary(const json::Value& dictionary) override;

private:
    json::Value documentForUpdate() const;
    void write(const json::Value& document) const;

    struct Cached {
        FileStamp stamp;
        json::Value document;
    };

    std::filesystem::path file_;
    AtomicWriter writer_;
    FileSystem& files_;
    mutable std::mutex cacheMutex_;
    mutable std::optional<Cached> cached_;
};

} // namespace lumivale::defaults
