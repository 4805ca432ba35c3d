#include "Platform/UserDefaults/DefaultsFolder.h"

#include "Platform/FileSystem/UserFolders.h"

namespace lumivale::defaults {

bool isPlainFileName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

DefaultsFolder::DefaultsFolder(std::optional<std::filesystem::path> folder, AtomicWriter writer)
    : folder_(std::move(folder)), writer_(std::move(writer)) {}

DefaultsFolder DefaultsFolder::forProduct(const UserFolders& folders, std::string_view bundleID, AtomicWriter writer) {
    if (!isPlainFileName(bundleID)) return DefaultsFolder(std::nullopt, std::move(writer));
    return DefaultsFolder(folders.configHome / std::string(bundleID), std::move(writer));
}

std::shared_ptr<UserDefaults> DefaultsFolder::suite(std::string_view domain) const {
    // The domain becomes a file name; a name with a slash could reach outside the folder.
    if (!folder_ || !isPlainFileName(domain)) return nullptr;
    return std::make_shared<FileUserDefaults>(*folder_ / (std::string(domain) + ".json"), writer_);
}

} // namespace lumivale::defaults
