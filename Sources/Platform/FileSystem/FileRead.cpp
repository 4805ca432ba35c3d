#include "Platform/FileSystem/FileRead.h"

#include <cerrno>
#include <utility>

namespace lumivale {

FileRead readBounded(FileSystem& files, const std::filesystem::path& path, std::size_t maxBytes) {
    auto contents = files.readRegularFile(path, maxBytes);
    if (contents.ok()) return {ReadStatus::ok, std::move(contents.value().bytes), {}};
    const auto& error = contents.error();
    if (error.code() == ENOENT) return {ReadStatus::missing, {}, {}};
    return {error.code() == 0 ? ReadStatus::odd : ReadStatus::failed, {}, error.reason()};
}

} // namespace lumivale
