#include "Platform/FileSystem/KeepAside.h"

#include <cerrno>
#include <string>

namespace lumivale {

std::filesystem::path keptCopyPath(const std::filesystem::path& file, int n) {
    return file.string() + ".corrupt" + (n == 1 ? std::string() : "." + std::to_string(n));
}

FileResult<std::optional<std::filesystem::path>> keepAside(const std::filesystem::path& file, FileSystem& fileSystem) {
    for (int n = 1; n <= keptCopies; ++n) {
        const auto copy = keptCopyPath(file, n);
        const bool last = n == keptCopies;
        auto error = last ? fileSystem.rename(file, copy) : fileSystem.renameNoReplace(file, copy);
        if (error && !last && (error->code() == EINVAL || error->code() == ENOSYS)) {
            // A file system that cannot refuse to replace: only a free place is taken.
            if (fileSystem.exists(copy)) continue;
            error = fileSystem.rename(file, copy);
        }
        if (!error) return std::optional<std::filesystem::path>(copy);
        if (error->code() == EEXIST) continue;
        if (error->code() == ENOENT && !fileSystem.exists(file)) return std::optional<std::filesystem::path>();
        return error->about("keep aside", file);
    }
    return std::optional<std::filesystem::path>(); // not reached: the last place is always taken
}

} // namespace lumivale
