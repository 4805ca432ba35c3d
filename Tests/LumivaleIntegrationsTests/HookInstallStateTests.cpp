#include "LumivaleIntegrations/HookConfigError.h"
#include "LumivaleIntegrations/HookInstallState.h"

#include <gtest/gtest.h>

namespace lumivale {
namespace {

const std::string commentsSentence =
    " contains comments, which Lumivale cannot keep when it edits the file; remove the comments or add the hooks by "
    "hand";

TEST(HookInstallState, EqualityComparesWholePayloads) {
    EXPECT_NE(HookInstallState::partial("c", {"Stop"}), HookInstallState::partial("c", {"Stop", "SessionEnd"}));
    EXPECT_NE(HookInstallState::partial("c", {"Stop", "SessionEnd"}),
              HookInstallState::partial("c", {"SessionEnd", "Stop"}));
    EXPECT_NE(HookInstallState::installed("a"), HookInstallState::installed("b"));
    EXPECT_NE(HookInstallState::installed("a"), HookInstallState::broken("a"));
    EXPECT_NE(HookInstallState::invalidConfig(""), HookInstallState::notInstalled());
    EXPECT_EQ(HookInstallState::partial("c", {"Stop"}), HookInstallState::partial("c", {"Stop"}));
}

TEST(HookInstallState, Accessors) {
    struct Case {
        HookInstallState state;
        std::optional<std::string> command;
        bool installed;
        bool comments;
    };
    const std::vector<Case> cases{
        {HookInstallState::installed("x hook claude"), "x hook claude", true, false},
        {HookInstallState::partial("y hook codex", {"Stop"}), "y hook codex", false, false},
        {HookInstallState::broken("z hook qwen"), "z hook qwen", false, false},
        {HookInstallState::notInstalled(), std::nullopt, false, false},
        {HookInstallState::invalidConfig("top level is not an object"), std::nullopt, false, false},
        {HookInstallState::invalidConfig("/h/.claude/settings.json" + commentsSentence), std::nullopt, false, true},
        // The sentence must end the text.
        {HookInstallState::invalidConfig("/h/x" + commentsSentence + "!"), std::nullopt, false, false},
        {HookInstallState::broken("/h/x" + commentsSentence), "/h/x" + commentsSentence, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.state.command(), c.command);
        EXPECT_EQ(c.state.isInstalled(), c.installed);
        EXPECT_EQ(c.state.hasCommentsInConfig(), c.comments);
    }
}

TEST(HookConfigError, Descriptions) {
    EXPECT_EQ(HookConfigError::invalidJSON("m").description(), "invalid JSON: m");
    EXPECT_EQ(HookConfigError::containsComments("/h/f.json").description(), "/h/f.json" + commentsSentence);
    EXPECT_EQ(HookConfigError::unexpectedShape("top level is not an object").description(),
              "unexpected structure: top level is not an object");
    EXPECT_EQ(HookConfigError::io("cannot read /x: Permission denied").description(),
              "cannot read /x: Permission denied");
    EXPECT_STREQ(HookConfigError::io("m").what(), "m");
    EXPECT_EQ(HookConfigError::io("m"), HookConfigError::io("m"));
    EXPECT_NE(HookConfigError::io("m"), HookConfigError::invalidJSON("m"));
    // A comments error carried as a state is recognised.
    EXPECT_TRUE(
        HookInstallState::invalidConfig(HookConfigError::containsComments("/p").description()).hasCommentsInConfig());
}

} // namespace
} // namespace lumivale
