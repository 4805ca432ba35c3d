#include "Platform/FileSystem/FileError.h"

namespace lumivale {

namespace {

// "Failed to <verb> <path>: <reason>", leaving out what is not known.
std::string message(const std::string& verb, const std::filesystem::path& path, const std::string& reason) {
    if (!verb.empty()) return failedTo(verb, path.native(), reason);
    return path.empty() ? reason : path.string() + ": " + reason;
}

} // namespace

FileError::FileError(int code, std::string reason, std::filesystem::path path, std::string verb)
    : std::runtime_error(message(verb, path, reason)), code_(code), reason_(std::move(reason)), path_(std::move(path)),
      verb_(std::move(verb)) {}

FileError FileError::fromErrno(int code, std::filesystem::path path, std::string verb) {
    return FileError(code, errnoText(code), std::move(path), std::move(verb));
}

FileError FileError::about(std::string verb, std::filesystem::path path) const {
    return FileError(code_, reason_, std::move(path), std::move(verb));
}

} // namespace lumivale
