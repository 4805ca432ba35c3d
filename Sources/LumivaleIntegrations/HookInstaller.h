// Applies the hook editing rules to one coding agent's configuration file on disk. It edits the
// real file behind symbolic links, refuses files it cannot edit without loss, writes only when the
// file still holds the bytes it read (retrying once against a concurrent writer), keeps a one-time
// and a rolling backup, and replaces the file atomically with its permissions, owner and
// attributes. Against other programs writing the file meanwhile: a file that reads empty counts as
// empty only when it still does a moment later (a program rewriting it in place truncates it
// first), the replacement itself checks that it replaces what the edit was made from and, where
// the file system gives read leases, that no program has the file open for writing then or starts
// to open it during the swap (AtomicFile::replace), and temporary files of earlier, killed runs are
// removed.
#pragma once

#include "LumivaleIntegrations/AgentIntegration.h"
#include "LumivaleIntegrations/HookInstallState.h"
#include "LumivaleIntegrations/JSONValue.h"
#include "Platform/FileSystem/FileSystem.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace lumivale {

class HookInstaller {
public:
    class Outcome {
    public:
        // The file was written; `backup` is the rolling backup, absent when there was no file.
        static Outcome changed(std::optional<std::filesystem::path> backup) { return Outcome(true, std::move(backup)); }
        static Outcome unchanged() { return Outcome(false, std::nullopt); }
        bool isChanged() const { return changed_; }
        const std::optional<std::filesystem::path>& backup() const { return backup_; }
        friend bool operator==(const Outcome&, const Outcome&) = default;

    private:
        Outcome(bool changed, std::optional<std::filesystem::path> backup)
            : changed_(changed), backup_(std::move(backup)) {}
        bool changed_;
        std::optional<std::filesystem::path> backup_;
    };

    // A parsed configuration and the bytes it came from (absent when there was no file).
    struct Loaded {
        JSONValue root;
        std::optional<std::string> bytes;
    };

    using ExecutableCheck = std::function<bool(const std::string& path)>;

    // Configuration files larger than this are refused rather than read.
    static constexpr std::size_t maximumFileSize = 16 * 1024 * 1024;
    // How many symbolic links are followed from the configured path.
    static constexpr int maximumSymbolicLinks = 31;

    // configURL: the agent's configuration file (defaultConfigURL in the user's home folder, as a
    // rule). An absent executable check asks the file system. Touches no file.
    HookInstaller(AgentIntegration agent, std::filesystem::path configURL, ExecutableCheck isExecutable = {},
                  std::shared_ptr<FileSystem> fileSystem = nullptr);

    AgentIntegration agent() const { return agent_; }
    const std::filesystem::path& configURL() const { return configURL_; }

    // Runs right before every save attempt; tests use it to play a concurrent writer.
    std::function<void()> beforeCommit;
    // Waits the given seconds before a file that read empty is read again. Default: sleeps; tests
    // use it to play a program that rewrites the file in place.
    std::function<void(double seconds)> pause;

    // How long after reading an empty file it is read again, and how often at most while it keeps
    // changing.
    static constexpr double emptyRereadDelay = 0.05;
    static constexpr int maximumEmptyRereads = 3;

    // Never throws: a file that cannot be loaded is `invalidConfig` with the error's sentence.
    HookInstallState state() const;
    // Adds or repairs the hook entries so that each runs the tool at binaryPath. The path must be
    // absolute and valid UTF-8. Throws HookConfigError.
    Outcome install(std::string_view binaryPath) const;
    // Removes the hook entries. Throws HookConfigError.
    Outcome uninstall() const;

    std::filesystem::path backupURL() const;         // name + ".lumivale-bak", rewritten on every change
    std::filesystem::path originalBackupURL() const; // name + ".lumivale-orig", written once

    // The file behind the configured path after following symbolic links by hand; absent when
    // there are too many.
    std::optional<std::filesystem::path> resolvedTarget() const;
    // The resolved target; throws HookConfigError::io when there are too many links.
    std::filesystem::path target() const;
    Loaded load() const;
    // Writes the new root when the file still holds `original`; absent when it changed meanwhile.
    std::optional<Outcome> save(const JSONValue& root, const std::optional<std::string>& original) const;

    // Whether the bytes hold a "//" or "/*" outside JSON strings.
    static bool containsJSONComment(std::string_view bytes);

private:
    // The configuration in the bytes read from the file at the path.
    static Loaded parsed(std::string bytes, const std::filesystem::path& path);
    Outcome edit(const std::function<JSONValue(const JSONValue&)>& change) const;
    std::filesystem::path backupFolderFile() const;

    AgentIntegration agent_;
    std::filesystem::path configURL_;
    ExecutableCheck isExecutable_;
    std::shared_ptr<FileSystem> fileSystem_;
};

} // namespace lumivale
