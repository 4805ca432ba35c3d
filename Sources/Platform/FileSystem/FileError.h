// The error of every file operation: what was being done, to which path, and why. Returned as a
// value by the file-system interface and thrown by the operations built on it.
#pragma once

#include "Platform/SystemError/ErrnoText.h"
#include "Platform/SystemError/Result.h"

#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>

namespace lumivale {

class FileError : public std::runtime_error {
public:
    // `code` is the errno value, 0 when the refusal is ours and `reason` says why. The verb and the
    // path may be added later by the caller that knows them (see `about`).
    FileError(int code, std::string reason, std::filesystem::path path = {}, std::string verb = {});
    // The error of a failed system call, described by errnoText.
    static FileError fromErrno(int code, std::filesystem::path path = {}, std::string verb = {});

    int code() const { return code_; }
    const std::string& reason() const { return reason_; }
    const std::filesystem::path& path() const { return path_; }
    // What was being done, as in "create" or "replace"; empty when unknown.
    const std::string& verb() const { return verb_; }

    // The same cause reported as a failure to do `verb` to `path`.
    FileError about(std::string verb, std::filesystem::path path) const;

    friend bool operator==(const FileError& a, const FileError& b) {
        return a.code_ == b.code_ && a.reason_ == b.reason_ && a.path_ == b.path_ && a.verb_ == b.verb_;
    }

private:
    int code_;
    std::string reason_;
    std::filesystem::path path_;
    std::string verb_;
};

// A value or the FileError that prevented it.
template <class T> using FileResult = Result<T, FileError>;

} // namespace lumivale
