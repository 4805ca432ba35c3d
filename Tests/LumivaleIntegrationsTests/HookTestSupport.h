// Shared helpers of the hook-file tests: a temporary folder, golden files and a file system that
// fails on request.
#pragma once

#include "LumivaleIntegrations/FileSystem.h"
#include "LumivaleIntegrations/HookConfigError.h"
#include "LumivaleIntegrations/HookInstallState.h"
#include "LumivaleIntegrations/HookInstaller.h"
#include "LumivaleIntegrations/JSONValue.h"
#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include <cerrno>
#include <sys/stat.h>

namespace lumivale {

// Readable failure messages.
inline void PrintTo(const JSONValue& value, std::ostream* out) { *out << value.prettyPrinted(); }
inline void PrintTo(const HookConfigError& error, std::ostream* out) { *out << "HookConfigError(" << error.description() << ")"; }
inline void PrintTo(const HookInstaller::Outcome& outcome, std::ostream* out) {
    *out << (outcome.isChanged() ? "changed(" + (outcome.backup() ? outcome.backup()->string() : "none") + ")" : "unchanged");
}
inline void PrintTo(const HookInstallState& state, std::ostream* out) {
    static const char* names[] = {"installed", "partial", "broken", "invalidConfig", "notInstalled"};
    *out << names[static_cast<int>(state.kind())] << "(" << state.command().value_or(state.message().value_or(""));
    for (const auto& event : state.missing()) *out << ", " << event;
    *out << ")";
}

} // namespace lumivale

namespace lumivale::testing {

inline std::filesystem::path testDataFolder() {
    if (const char* data = std::getenv("LUMIVALE_TEST_DATA"); data && *data) return data;
    return LUMIVALE_INTEGRATIONS_TEST_DATA;
}

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path.string());
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

inline std::string testData(const std::string& name) { return readFile(testDataFolder() / name); }

inline void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

inline std::uint16_t permissionsOf(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) throw std::runtime_error("cannot stat " + path.string());
    return static_cast<std::uint16_t>(info.st_mode & 07777);
}

// The names in a folder, to see which files an operation left behind.
inline std::set<std::string> folderEntries(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// Sets the file-creation mask for one test and restores it.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(previous_); }

private:
    mode_t previous_;
};

// The real file system with failures injected on request, and a count of the files it created.
class FaultyFileSystem : public LinuxFileSystem {
public:
    std::optional<FileError> failWrite;          // every write call fails
    bool shortWrites = false;                    // every write call writes nothing
    std::optional<FileError> failSetPermissions;
    std::optional<FileError> failSync;
    std::optional<FileError> failClose;          // the descriptor is still closed
    std::optional<FileError> failSyncDirectory;
    // Fails the rename to a destination for which this returns true.
    std::function<bool(const std::filesystem::path& to)> failRenameTo;
    std::optional<std::string> token;            // a fixed temporary-file token
    int filesCreated = 0;

    FileResult<int> createExclusive(const std::filesystem::path& path, std::uint16_t permissions) override {
        auto result = LinuxFileSystem::createExclusive(path, permissions);
        if (result.ok()) ++filesCreated;
        return result;
    }
    FileResult<std::size_t> write(int fd, std::string_view bytes) override {
        if (failWrite) return *failWrite;
        if (shortWrites) return std::size_t{0};
        return LinuxFileSystem::write(fd, bytes);
    }
    std::optional<FileError> setPermissions(int fd, std::uint16_t permissions) override {
        if (failSetPermissions) return failSetPermissions;
        return LinuxFileSystem::setPermissions(fd, permissions);
    }
    std::optional<FileError> sync(int fd) override {
        if (failSync) return failSync;
        return LinuxFileSystem::sync(fd);
    }
    std::optional<FileError> close(int fd) override {
        auto result = LinuxFileSystem::close(fd);
        if (failClose) return failClose;
        return result;
    }
    std::optional<FileError> rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
        if (failRenameTo && failRenameTo(to)) return FileError{EXDEV, errnoText(EXDEV)};
        return LinuxFileSystem::rename(from, to);
    }
    std::optional<FileError> syncDirectory(const std::filesystem::path& path) override {
        if (failSyncDirectory) return failSyncDirectory;
        return LinuxFileSystem::syncDirectory(path);
    }
    std::string randomToken() override { return token ? *token : LinuxFileSystem::randomToken(); }
};

inline FileError ioError() { return FileError{EIO, errnoText(EIO)}; }

} // namespace lumivale::testing
