// The current user's home folder, XDG base folders and search lists, resolved once from the
// environment as a program starts and handed down, so that every part of the product agrees on
// where the user's files are.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumivale {

struct UserFolders {
    // $HOME when it is an absolute path, else the password database's entry when that is one, else
    // noHome.
    std::filesystem::path home;
    // An absolute $XDG_CONFIG_HOME, else home/.config.
    std::filesystem::path configHome;
    // An absolute $XDG_DATA_HOME, else home/.local/share.
    std::filesystem::path dataHome;
    // An absolute $XDG_RUNTIME_DIR; absent otherwise: there is deliberately no fallback folder.
    std::optional<std::filesystem::path> runtimeDirectory;
    // The absolute folders of $XDG_DATA_DIRS (relative ones are skipped), else /usr/local/share and
    // /usr/share: the system's data folders searched after dataHome.
    std::vector<std::filesystem::path> dataDirectories;
    // The absolute folders of $XDG_CONFIG_DIRS, else /etc/xdg: searched after configHome.
    std::vector<std::filesystem::path> configDirectories;

    // The home of a user without one, as Debian gives it to system users: it does not exist and
    // only root could make it, so that reading there finds nothing and writing fails with a clear
    // error naming the path.
    static constexpr const char* noHome = "/nonexistent";

    // A variable of the environment; absent when it is not set.
    using Environment = std::function<std::optional<std::string>(const char* name)>;
    // The password database's home folder of the user; absent when the user has no entry.
    using PasswordHome = std::function<std::optional<std::string>()>;

    static UserFolders resolve(const Environment& environment, const PasswordHome& passwordHome);
    // The absolute folders of a colon-separated list value (relative ones are skipped, as the XDG rules
    // ask), or those of `fallback` when the value is unset or empty.
    static std::vector<std::filesystem::path> searchList(const std::optional<std::string>& value,
                                                         std::string_view fallback);
    // This process's user, from its environment and the password database: what a program's main
    // reads once and hands to the parts that need it.
    static UserFolders fromEnvironment();

    friend bool operator==(const UserFolders&, const UserFolders&) = default;
};

// A variable of this process's environment; absent when it is not set.
std::optional<std::string> processEnvironment(const char* name);

} // namespace lumivale
