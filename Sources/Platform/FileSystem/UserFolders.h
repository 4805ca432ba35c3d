// The current user's home folder and XDG base folders, from one lookup that every part of the
// product shares, so that all of them agree on where the user's files are.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace lumivale {

struct UserFolders {
    // $HOME when it is an absolute path, else the password database's entry when that is one, else
    // noHome.
    std::filesystem::path home;
    // An absolute $XDG_CONFIG_HOME, else home/.config.
    std::filesystem::path configHome;
    // An absolute $XDG_DATA_HOME, else home/.local/share.
    std::filesystem::path dataHome;

    // The home of a user without one, as Debian gives it to system users: it does not exist and
    // only root could make it, so that reading there finds nothing and writing fails with a clear
    // error naming the path.
    static constexpr const char* noHome = "/nonexistent";

    // A variable of the environment; absent when it is not set.
    using Environment = std::function<std::optional<std::string>(const char* name)>;
    // The password database's home folder of the user; absent when the user has no entry.
    using PasswordHome = std::function<std::optional<std::string>()>;

    static UserFolders resolve(const Environment& environment, const PasswordHome& passwordHome);
    // This process's user, from its environment and the password database, looked up afresh.
    static UserFolders current();

    friend bool operator==(const UserFolders&, const UserFolders&) = default;
};

} // namespace lumivale
