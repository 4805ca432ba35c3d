#include "Platform/FileSystem/UserFolders.h"

#include <gtest/gtest.h>

#include <map>

namespace lumivale {
namespace {

TEST(UserFolders, OneAnswerForEveryFolderAlsoWithoutAHome) {
    using Variables = std::map<std::string, std::string>;
    const struct {
        const char* label;
        Variables environment;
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
        const auto folders = UserFolders::resolve(
            [&](const char* name) -> std::optional<std::string> {
                const auto found = c.environment.find(name);
                if (found == c.environment.end()) return std::nullopt;
                return found->second;
            },
            [&] { return c.passwordHome; });
        EXPECT_EQ(folders, c.expected) << c.label;
    }
}

} // namespace
} // namespace lumivale
