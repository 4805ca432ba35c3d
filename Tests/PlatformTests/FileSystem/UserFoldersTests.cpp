/*
 * Checks how the user's folders follow from environment variables and the home in the password
 * database, without reading either from the real system. Each case wraps a map in a lookup
 * function, hands it to UserFolders::resolve with a second function that gives the password home,
 * and compares the folders that come back. The first table covers the home, configuration and data
 * folders, the second the runtime folder and the search lists. In both, a relative path is never
 * used.
 */
#include "Platform/FileSystem/UserFolders.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace lumivale {
namespace {

// An environment of the given variables only.
UserFolders::Environment variablesOf(const std::map<std::string, std::string>& variables) {
    // The map is captured by reference, so it must outlive the returned function; the case tables
    // do. A variable set to "" comes back as an empty string and an unset one as nullopt.
    return [&variables](const char* name) -> std::optional<std::string> {
        const auto found = variables.find(name);
        if (found == variables.end()) return std::nullopt;
        return found->second;
    };
}

TEST(UserFolders, OneAnswerForEveryFolderAlsoWithoutAHome) {
    using Variables = std::map<std::string, std::string>;
    const struct {
        const char* label;
        Variables environment;
        // No value means no entry, and "" an entry without a home; both end at /nonexistent when
        // HOME gives nothing.
        std::optional<std::string> passwordHome;
        UserFolders expected;
    } cases[] = {
        {"HOME", {{"HOME", "/home/ann"}}, "/home/pw", {"/home/ann", "/home/ann/.config", "/home/ann/.local/share"}},
        {"XDG folders",
         {{"HOME", "/home/ann"}, {"XDG_CONFIG_HOME", "/cfg"}, {"XDG_DATA_HOME", "/data"}},
         "/home/pw",
         {"/home/ann", "/cfg", "/data"}},
        {"relative XDG folders do not count",
         {{"HOME", "/home/ann"}, {"XDG_CONFIG_HOME", "cfg"}, {"XDG_DATA_HOME", ""}},
         std::nullopt,
         {"/home/ann", "/home/ann/.config", "/home/ann/.local/share"}},
        {"no HOME: the password database", {}, "/home/pw", {"/home/pw", "/home/pw/.config", "/home/pw/.local/share"}},
        {"empty or relative HOME",
         {{"HOME", "ann"}},
         "/home/pw",
         {"/home/pw", "/home/pw/.config", "/home/pw/.local/share"}},
        {"no home anywhere", {}, std::nullopt, {"/nonexistent", "/nonexistent/.config", "/nonexistent/.local/share"}},
        {"an empty entry is none",
         {{"HOME", ""}},
         "",
         {"/nonexistent", "/nonexistent/.config", "/nonexistent/.local/share"}},
        {"XDG folders without a home",
         {{"XDG_CONFIG_HOME", "/cfg"}},
         std::nullopt,
         {"/nonexistent", "/cfg", "/nonexistent/.local/share"}},
    };
    for (const auto& c : cases) {
        const auto folders = UserFolders::resolve(variablesOf(c.environment), [&] { return c.passwordHome; });
        // Only these three are compared, since the expected values fill in no other member. Each
        // falls back by itself: with XDG_CONFIG_HOME=/cfg and no home, configuration is /cfg while
        // data goes under /nonexistent.
        const auto homes = [](const UserFolders& f) {
            return std::vector<std::filesystem::path>{f.home, f.configHome, f.dataHome};
        };
        EXPECT_EQ(homes(folders), homes(c.expected)) << c.label;
    }
}

TEST(UserFolders, RuntimeFolderAndSearchListsKeepOnlyAbsoluteFolders) {
    using Paths = std::vector<std::filesystem::path>;
    const struct {
        std::map<std::string, std::string> environment;
        // The runtime folder has no default: unset, empty and relative all give nullopt.
        std::optional<std::filesystem::path> runtime;
        // Order is kept while bad entries drop out: "/opt/share:relative::/usr/share" has four
        // entries, of which the relative and the empty one go.
        Paths data;
        Paths config;
    } cases[] = {
        {{}, std::nullopt, {"/usr/local/share", "/usr/share"}, {"/etc/xdg"}},
        {{{"XDG_RUNTIME_DIR", "/run/user/1000"},
          {"XDG_DATA_DIRS", "/opt/share:relative::/usr/share"},
          {"XDG_CONFIG_DIRS", "/etc/xdg/site:/etc/xdg"}},
         "/run/user/1000",
         {"/opt/share", "/usr/share"},
         {"/etc/xdg/site", "/etc/xdg"}},
        // An empty list is the default; a list of relative folders only is none.
        {{{"XDG_RUNTIME_DIR", "run/user"}, {"XDG_DATA_DIRS", ""}, {"XDG_CONFIG_DIRS", "xdg"}},
         std::nullopt,
         {"/usr/local/share", "/usr/share"},
         {}},
        {{{"XDG_RUNTIME_DIR", ""}}, std::nullopt, {"/usr/local/share", "/usr/share"}, {"/etc/xdg"}},
    };
    for (const auto& c : cases) {
        const auto folders =
            UserFolders::resolve(variablesOf(c.environment), [] { return std::optional<std::string>("/home/ann"); });
        const auto label = ::testing::PrintToString(c.environment);
        EXPECT_EQ(folders.runtimeDirectory, c.runtime) << label;
        EXPECT_EQ(folders.dataDirectories, c.data) << label;
        EXPECT_EQ(folders.configDirectories, c.config) << label;
    }
}

} // namespace
} // namespace lumivale
