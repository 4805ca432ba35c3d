#include "LumivaleIntegrations/HookInstaller.h"

#include "LumivaleIntegrations/HookConfigEditor.h"
#include "LumivaleIntegrations/HookConfigError.h"
#include "Platform/FileSystem/AtomicFile.h"
#include "Platform/UnicodeText/UnicodeText.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

namespace lumivale {

namespace {

constexpr std::uint16_t defaultPermissions = 0644;

std::filesystem::path sibling(const std::filesystem::path& file, std::string_view suffix) {
    return file.parent_path() / (file.filename().string() + std::string(suffix));
}

bool onlyWhitespace(std::string_view bytes) {
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

void checkToolPath(std::string_view binaryPath) {
    if (!unicode::isValidUTF8(binaryPath)) throw HookConfigError::io("the tool path is not valid UTF-8");
    if (binaryPath.find('\0') != std::string_view::npos)
        throw HookConfigError::io("the tool path contains a NUL character");
    if (!binaryPath.starts_with('/'))
        throw HookConfigError::io("the tool path " + std::string(binaryPath) + " is not an absolute path");
}

// The file layer's error in the installer's own terms: "cannot <verb> <path>: <reason>".
HookConfigError hookError(const FileError& error) {
    return HookConfigError::io("cannot " + error.verb() + " " + error.path().string() + ": " + error.reason());
}

void writeAtomically(std::string_view bytes, const std::filesystem::path& destination,
                     const AtomicFile::Properties& properties, FileSystem& fileSystem) {
    try {
        AtomicFile::write(bytes, destination, properties, fileSystem);
    } catch (const FileError& error) {
        throw hookError(error);
    }
}

bool replaceAtomically(std::string_view bytes, const std::filesystem::path& destination,
                       const AtomicFile::Properties& properties, const std::optional<std::string>& expected,
                       FileSystem& fileSystem) {
    try {
        return AtomicFile::replace(bytes, destination, properties, expected, fileSystem);
    } catch (const FileError& error) {
        throw hookError(error);
    }
}

} // namespace

HookInstaller::HookInstaller(AgentIntegration agent, std::filesystem::path configURL, ExecutableCheck isExecutable,
                             std::shared_ptr<FileSystem> fileSystem)
    : agent_(agent), configURL_(std::move(configURL)), isExecutable_(std::move(isExecutable)),
      // The shared real file system is not owned by anyone.
      fileSystem_(fileSystem ? std::move(fileSystem)
                             : std::shared_ptr<FileSystem>(std::shared_ptr<FileSystem>(), &linuxFileSystem())) {
    if (!isExecutable_)
        isExecutable_ = [fs = fileSystem_](const std::string& path) { return fs->isExecutableFile(path); };
    pause = [](double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); };
}

std::optional<std::filesystem::path> HookInstaller::resolvedTarget() const {
    std::filesystem::path current = configURL_;
    for (int followed = 0;; ++followed) {
        const auto destination = fileSystem_->readSymbolicLink(current);
        if (!destination) return current;
        if (followed == maximumSymbolicLinks) return std::nullopt;
        current =
            destination->starts_with('/') ? std::filesystem::path(*destination) : current.parent_path() / *destination;
    }
}

std::filesystem::path HookInstaller::target() const {
    if (auto resolved = resolvedTarget()) return *resolved;
    throw HookConfigError::io(configURL_.string() + ": too many levels of symbolic links");
}

std::filesystem::path HookInstaller::backupFolderFile() const { return resolvedTarget().value_or(configURL_); }
std::filesystem::path HookInstaller::backupURL() const { return sibling(backupFolderFile(), ".lumivale-bak"); }
std::filesystem::path HookInstaller::originalBackupURL() const { return sibling(backupFolderFile(), ".lumivale-orig"); }

bool HookInstaller::containsJSONComment(std::string_view bytes) {
    bool inString = false;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (inString) {
            if (c == '\\') ++i; // the escaped byte cannot end the string
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '/' && i + 1 < bytes.size() && (bytes[i + 1] == '*' || bytes[i + 1] == '/')) {
            return true;
        }
    }
    return false;
}

HookInstaller::Loaded HookInstaller::load() const {
    const auto path = target();
    // The bytes of the file; absent when there is none.
    const auto read = [&]() -> std::optional<std::string> {
        auto contents = fileSystem_->readRegularFile(path, maximumFileSize);
        if (contents.ok()) return std::move(contents.value().bytes);
        if (contents.error().code() == ENOENT) return std::nullopt;
        throw HookConfigError::io("cannot read " + path.string() + ": " + contents.error().reason());
    };
    auto bytes = read();
    // A program that rewrites the file in place empties it first: an empty file is read again a
    // moment later, until two reads agree, before it counts as an empty configuration.
    for (int reread = 0; bytes && onlyWhitespace(*bytes) && reread < maximumEmptyRereads; ++reread) {
        if (pause) pause(emptyRereadDelay);
        auto again = read();
        if (again == bytes) break;
        bytes = std::move(again);
    }
    if (!bytes) return {JSONValue::object(), std::nullopt};
    if (onlyWhitespace(*bytes)) return {JSONValue::object(), std::move(bytes)};
    // Read while another program rewrote it in place, the file can hold part of the old and part of
    // the new text. What does not parse is read again: a file that reads the same is invalid, one
    // that keeps reading differently is changing, and is not called invalid.
    for (int reread = 0;; ++reread) {
        try {
            return parsed(*bytes, path);
        } catch (const HookConfigError&) {
            auto again = read();
            if (again == bytes) throw;
            if (!again || reread == 1) throw HookConfigError::io(path.string() + " is changing; try again");
            bytes = std::move(again);
        }
    }
}

HookInstaller::Loaded HookInstaller::parsed(std::string bytes, const std::filesystem::path& path) {
    try {
        JSONValue root = JSONValue::parse(bytes);
        return {std::move(root), std::move(bytes)};
    } catch (const JSONValue::ParseError& error) {
        // Comments cannot survive an edit, so such a file is refused rather than stripped.
        if (containsJSONComment(bytes)) throw HookConfigError::containsComments(path.string());
        throw HookConfigError::invalidJSON(path.string() + ": " + error.description());
    }
}

std::optional<HookInstaller::Outcome> HookInstaller::save(const JSONValue& root,
                                                          const std::optional<std::string>& original) const {
    const auto path = target();
    if (auto error = fileSystem_->createDirectories(path.parent_path()))
        throw HookConfigError::io("cannot write " + path.string() + ": " + error->reason());

    // The file as it is now: absent when missing. Nothing is written unless it still holds exactly
    // the bytes the edit was made from.
    auto current = [&]() -> std::optional<FileContents> {
        auto read = fileSystem_->readRegularFile(path, maximumFileSize);
        if (read.ok()) return std::move(read.value());
        if (read.error().code() == ENOENT) return std::nullopt;
        throw HookConfigError::io("cannot write " + path.string() + ": " + read.error().reason());
    };
    auto unchangedSinceLoad = [&](const std::optional<FileContents>& now) {
        return now ? (original && now->bytes == *original) : !original;
    };

    const auto before = current();
    if (!unchangedSinceLoad(before)) return std::nullopt;
    // Backups and the new file keep the file's mode and, when root edits another user's file, its owner.
    AtomicFile::Properties properties{.permissions = before ? before->permissions : defaultPermissions};
    if (before) properties.owner = before->owner;

    if (original) {
        const auto originalBackup = sibling(path, ".lumivale-orig");
        if (!fileSystem_->exists(originalBackup)) writeAtomically(*original, originalBackup, properties, *fileSystem_);
        writeAtomically(*original, sibling(path, ".lumivale-bak"), properties, *fileSystem_);
    }

    if (!unchangedSinceLoad(current())) return std::nullopt;
    if (original) properties.copyAttributesFrom = path;
    if (!replaceAtomically(root.prettyPrinted(), path, properties, original, *fileSystem_)) return std::nullopt;
    return Outcome::changed(original ? std::optional<std::filesystem::path>(sibling(path, ".lumivale-bak"))
                                     : std::nullopt);
}

HookInstaller::Outcome HookInstaller::edit(const std::function<JSONValue(const JSONValue&)>& change) const {
    if (const auto path = resolvedTarget()) {
        for (const auto& file : {*path, sibling(*path, ".lumivale-bak"), sibling(*path, ".lumivale-orig")})
            AtomicFile::removeAbandonedTemporaries(file, *fileSystem_);
    }
    // One retry: another program writing the same file at the same moment costs a second attempt.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const Loaded loaded = load();
        const JSONValue updated = change(loaded.root);
        if (updated == loaded.root) return Outcome::unchanged();
        if (beforeCommit) beforeCommit();
        if (auto outcome = save(updated, loaded.bytes)) return *outcome;
    }
    throw HookConfigError::io(resolvedTarget().value_or(configURL_).string() +
                              " keeps changing while Lumivale edits it; try again");
}

HookInstallState HookInstaller::state() const {
    std::optional<Loaded> loaded;
    try {
        loaded = load();
    } catch (const HookConfigError& error) {
        return HookInstallState::invalidConfig(error.description());
    }
    auto state = HookConfigEditor::state(loaded->root, agent_);
    if (state.kind() != HookInstallState::Kind::installed && state.kind() != HookInstallState::Kind::partial)
        return state;
    const std::string command = *state.command();
    if (HookConfigEditor::isLegacyCommand(command)) return HookInstallState::broken(command);
    // A bare tool name is looked up by the agent's shell at run time; only absolute paths are checked.
    const auto program = HookConfigEditor::binaryPath(command);
    if (program && program->starts_with('/') && !isExecutable_(*program)) return HookInstallState::broken(command);
    return state;
}

HookInstaller::Outcome HookInstaller::install(std::string_view binaryPath) const {
    checkToolPath(binaryPath);
    const std::string command = HookConfigEditor::command(binaryPath, agent_);
    // Entries that do not read as Lumivale's own could never be found again: every install would
    // add another set and uninstall could not remove them.
    if (!HookConfigEditor::isLumivaleHookCommand(command, agent_))
        throw HookConfigError::io("the tool path " + std::string(binaryPath) + " does not name the \"" +
                                  std::string(HookConfigEditor::ownToolName) + "\" command-line tool");
    return edit([&](const JSONValue& root) { return HookConfigEditor::install(root, agent_, command); });
}

HookInstaller::Outcome HookInstaller::uninstall() const {
    return edit([&](const JSONValue& root) {
        if (!root.isObject()) throw HookConfigError::unexpectedShape("top level is not an object");
        return HookConfigEditor::uninstall(root, agent_);
    });
}

} // namespace lumivale
