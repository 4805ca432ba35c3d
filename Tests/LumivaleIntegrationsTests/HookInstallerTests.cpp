#include "LumivaleIntegrations/HookConfigEditor.h"
#include "LumivaleIntegrations/HookConfigError.h"
#include "LumivaleIntegrations/HookInstaller.h"

#include "HookTestSupport.h"

#include <gtest/gtest.h>

#include <sys/xattr.h>
#include <unistd.h>

namespace lumivale {
namespace {

using namespace lumivale::testing;

const std::string tool = "/usr/local/bin/lumivale";

class HookInstallerTest : public ::testing::Test {
protected:
    TemporaryFolder folder;
    std::shared_ptr<FaultyFileSystem> fileSystem = std::make_shared<FaultyFileSystem>();

    HookInstaller installer(
        const std::filesystem::path& config, AgentIntegration agent = AgentIntegration::claude,
        HookInstaller::ExecutableCheck isExecutable = [](const std::string&) { return true; }) {
        HookInstaller hooks(agent, config, std::move(isExecutable), fileSystem);
        hooks.pause = [](double) {}; // an empty file here stays empty
        return hooks;
    }

    std::filesystem::path config() const { return folder / ".claude/settings.json"; }

    static HookConfigError failure(const std::function<void()>& operation) {
        try {
            operation();
        } catch (const HookConfigError& error) {
            return error;
        }
        ADD_FAILURE() << "no error";
        return HookConfigError::io("");
    }
};

TEST_F(HookInstallerTest, InstallIntoMissingFileCreatesItWithoutBackups) {
    ScopedUmask umask(077);
    const auto hooks = installer(config());
    EXPECT_EQ(hooks.install(tool), HookInstaller::Outcome::changed(std::nullopt));
    EXPECT_EQ(readFile(config()),
              HookConfigEditor::install(JSONValue::object(), AgentIntegration::claude, tool + " hook claude")
                  .prettyPrinted());
    EXPECT_EQ(permissionsOf(config()), 0644);
    EXPECT_EQ(folderEntries(config().parent_path()), std::set<std::string>{"settings.json"});
    EXPECT_EQ(hooks.state(), HookInstallState::installed(tool + " hook claude"));
}

TEST_F(HookInstallerTest, InstallUninstallKeepsForeignContentAndBacksUp) {
    const std::string original = testData("claude-foreign.json");
    writeFile(config(), original);
    const auto hooks = installer(config());
    const std::string path = "/opt/Lumivale Tools/lumivale";

    EXPECT_EQ(hooks.install(path), HookInstaller::Outcome::changed(hooks.backupURL()));
    EXPECT_EQ(readFile(config()), testData("claude-foreign.installed.json"));
    EXPECT_EQ(readFile(hooks.originalBackupURL()), original);
    EXPECT_EQ(readFile(hooks.backupURL()), original);
    EXPECT_EQ(hooks.backupURL(), config().parent_path() / "settings.json.lumivale-bak");
    EXPECT_EQ(hooks.originalBackupURL(), config().parent_path() / "settings.json.lumivale-orig");

    // Up to date: nothing is written, not even a backup.
    const int created = fileSystem->filesCreated;
    EXPECT_EQ(hooks.install(path), HookInstaller::Outcome::unchanged());
    EXPECT_EQ(fileSystem->filesCreated, created);

    // The second change keeps the first content in the one-time backup.
    EXPECT_EQ(hooks.uninstall(), HookInstaller::Outcome::changed(hooks.backupURL()));
    EXPECT_EQ(readFile(config()), original);
    EXPECT_EQ(readFile(hooks.originalBackupURL()), original);
    EXPECT_EQ(readFile(hooks.backupURL()), testData("claude-foreign.installed.json"));
    EXPECT_EQ(folderEntries(config().parent_path()),
              (std::set<std::string>{"settings.json", "settings.json.lumivale-bak", "settings.json.lumivale-orig"}));
}

TEST_F(HookInstallerTest, WhitespaceOnlyFileIsAnEmptyObject) {
    writeFile(config(), " \n\t\r\n");
    const auto hooks = installer(config());
    EXPECT_EQ(hooks.state(), HookInstallState::notInstalled());
    EXPECT_EQ(hooks.uninstall(), HookInstaller::Outcome::unchanged());
    EXPECT_EQ(hooks.install(tool), HookInstaller::Outcome::changed(hooks.backupURL()));
    EXPECT_EQ(readFile(hooks.backupURL()), " \n\t\r\n");
    EXPECT_EQ(readFile(hooks.originalBackupURL()), " \n\t\r\n");
}

TEST_F(HookInstallerTest, FilesThatCannotBeEditedAreLeftAlone) {
    struct Case {
        std::string content;
        HookConfigError::Kind kind;
        std::string description;
    };
    const std::string path = config().string();
    const std::vector<Case> cases{
        {"{\n  // mine\n  \"a\": 1\n}\n", HookConfigError::Kind::containsComments,
         path + " contains comments, which Lumivale cannot keep when it edits the file; remove the comments or add "
                "the hooks by hand"},
        {"{\"a\": 1 /* x */}", HookConfigError::Kind::containsComments, ""},
        {"{\"a\": 1,}", HookConfigError::Kind::invalidJSON,
         "invalid JSON: " + path + ": invalid JSON at byte 8: expected key"},
        {"{\"a\": \"//\" x}", HookConfigError::Kind::invalidJSON, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        writeFile(config(), c.content);
        const auto hooks = installer(config());
        const auto error = failure([&] { hooks.install(tool); });
        EXPECT_EQ(error.kind(), c.kind);
        if (!c.description.empty()) {
            EXPECT_EQ(error.description(), c.description);
        }
        EXPECT_EQ(failure([&] { hooks.uninstall(); }), error);
        EXPECT_EQ(hooks.state(), HookInstallState::invalidConfig(error.description()));
        EXPECT_EQ(hooks.state().hasCommentsInConfig(), c.kind == HookConfigError::Kind::containsComments);
        EXPECT_EQ(readFile(config()), c.content);
        EXPECT_EQ(folderEntries(config().parent_path()), std::set<std::string>{"settings.json"});
    }
}

TEST_F(HookInstallerTest, CommentLikeTextInsideStringsIsEdited) {
    writeFile(config(), R"({"url": "http://x/*y*/", "q": "\"//"})");
    EXPECT_FALSE(HookInstaller::containsJSONComment(R"({"url": "http://x/*y*/", "q": "\"//"})"));
    EXPECT_TRUE(HookInstaller::containsJSONComment(R"({"q": "\\"// x)"));
    EXPECT_EQ(installer(config()).install(tool).isChanged(), true);
}

TEST_F(HookInstallerTest, RefusesWhatIsNotARegularFileOrTooLarge) {
    std::filesystem::create_directories(config());
    const auto directory = failure([&] { installer(config()).install(tool); });
    EXPECT_EQ(directory, HookConfigError::io("cannot read " + config().string() + ": not a regular file"));

    const auto big = folder / "big.json";
    writeFile(big, "{}");
    ASSERT_EQ(::truncate(big.c_str(), HookInstaller::maximumFileSize + 1), 0);
    EXPECT_EQ(installer(big).state(),
              HookInstallState::invalidConfig("cannot read " + big.string() + ": larger than 16 MiB"));
}

TEST_F(HookInstallerTest, RefusesToolPathsItCouldNotRecogniseOrRun) {
    for (const std::string& path : std::vector<std::string>{"lumivale", "./bin/lumivale", "", "/x/\xFF/lumivale",
                                                            "/usr/bin/lumivale-dev", "/usr/bin/lumi'vale"}) {
        const auto error = failure([&] { installer(config()).install(path); });
        EXPECT_EQ(error.kind(), HookConfigError::Kind::io);
    }
    EXPECT_FALSE(std::filesystem::exists(config().parent_path()));
}

TEST_F(HookInstallerTest, EditsTheFinalTargetOfSymbolicLinks) {
    const auto real = folder / "dotfiles/claude.json";
    writeFile(real, "{\"a\": 1}\n");
    std::filesystem::create_directories(config().parent_path());
    std::filesystem::create_symlink("../middle", config());   // relative to the link's folder
    std::filesystem::create_symlink(real, folder / "middle"); // absolute
    const auto hooks = installer(config());
    EXPECT_EQ(hooks.resolvedTarget(), real);
    EXPECT_EQ(hooks.install(tool), HookInstaller::Outcome::changed(folder / "dotfiles/claude.json.lumivale-bak"));
    EXPECT_TRUE(std::filesystem::is_symlink(config()));
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "middle"));
    EXPECT_EQ(hooks.state(), HookInstallState::installed(tool + " hook claude"));
    EXPECT_EQ(folderEntries(real.parent_path()),
              (std::set<std::string>{"claude.json", "claude.json.lumivale-bak", "claude.json.lumivale-orig"}));
}

TEST_F(HookInstallerTest, SymbolicLinkChainLimit) {
    writeFile(folder / "real.json", "{}");
    // link0 -> link1 -> ... -> link(n-1) -> real.json
    auto chain = [&](int links, const std::string& prefix) {
        for (int i = 0; i < links; ++i) {
            const std::string next = i + 1 < links ? prefix + std::to_string(i + 1) : "real.json";
            std::filesystem::create_symlink(next, folder / (prefix + std::to_string(i)));
        }
        return folder / (prefix + "0");
    };
    const auto accepted = installer(chain(31, "ok"));
    EXPECT_EQ(accepted.resolvedTarget(), folder / "real.json");
    EXPECT_TRUE(accepted.install(tool).isChanged());

    const auto refusedPath = chain(32, "long");
    const auto refused = installer(refusedPath);
    EXPECT_EQ(refused.resolvedTarget(), std::nullopt);
    const auto error = HookConfigError::io(refusedPath.string() + ": too many levels of symbolic links");
    EXPECT_EQ(failure([&] { refused.install(tool); }), error);
    EXPECT_EQ(refused.state(), HookInstallState::invalidConfig(error.description()));

    std::filesystem::create_symlink("loop", folder / "loop");
    EXPECT_EQ(installer(folder / "loop").resolvedTarget(), std::nullopt);
}

TEST_F(HookInstallerTest, ConcurrentWriterIsNotOverwritten) {
    writeFile(config(), "{\"a\": 1}\n");
    auto hooks = installer(config());
    int calls = 0;
    hooks.beforeCommit = [&] {
        if (++calls == 1) writeFile(config(), "{\"a\": 1, \"agent\": \"wrote this\"}\n");
    };
    EXPECT_TRUE(hooks.install(tool).isChanged());
    EXPECT_EQ(calls, 2);
    const auto root = JSONValue::parse(readFile(config()));
    EXPECT_EQ(*root.find("agent"), JSONValue::string("wrote this"));
    EXPECT_TRUE(root.find("hooks"));
    EXPECT_EQ(readFile(hooks.backupURL()), "{\"a\": 1, \"agent\": \"wrote this\"}\n");
    EXPECT_EQ(readFile(hooks.originalBackupURL()), "{\"a\": 1, \"agent\": \"wrote this\"}\n");
}

TEST_F(HookInstallerTest, FileThatKeepsChangingFailsAfterTwoAttempts) {
    writeFile(config(), "{}");
    auto hooks = installer(config());
    int calls = 0;
    hooks.beforeCommit = [&] { writeFile(config(), "{\"n\": " + std::to_string(++calls) + "}"); };
    EXPECT_EQ(failure([&] { hooks.install(tool); }),
              HookConfigError::io(config().string() + " keeps changing while Lumivale edits it; try again"));
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(readFile(config()), "{\"n\": 2}");
    EXPECT_EQ(folderEntries(config().parent_path()), std::set<std::string>{"settings.json"});
}

TEST_F(HookInstallerTest, PermissionsAndExtendedAttributesAreCarriedOver) {
    writeFile(config(), "{}");
    std::filesystem::permissions(config(), std::filesystem::perms(0600));
    const std::string value = "kept";
    if (::setxattr(config().c_str(), "user.lumivale.test", value.data(), value.size(), 0) != 0)
        GTEST_SKIP() << "no user extended attributes here";
    const auto hooks = installer(config());
    ASSERT_TRUE(hooks.install(tool).isChanged());
    EXPECT_EQ(permissionsOf(config()), 0600);
    EXPECT_EQ(permissionsOf(hooks.backupURL()), 0600);
    EXPECT_EQ(permissionsOf(hooks.originalBackupURL()), 0600);
    LinuxFileSystem real;
    EXPECT_EQ(real.extendedAttributes(config()), (std::vector<ExtendedAttribute>{{"user.lumivale.test", value}}));
    EXPECT_TRUE(real.extendedAttributes(hooks.backupURL()).empty());
}

TEST_F(HookInstallerTest, FailedRenameLeavesTheFileIntactAndNoTemporaryFile) {
    const std::string original = "{\"a\": 1}\n";
    writeFile(config(), original);
    fileSystem->failRenameTo = [&](const std::filesystem::path& to) { return to == config(); };
    const auto hooks = installer(config());
    EXPECT_EQ(failure([&] { hooks.install(tool); }),
              HookConfigError::io("cannot replace " + config().string() + ": " + errnoText(EXDEV)));
    EXPECT_EQ(readFile(config()), original);
    // The backups written before the failure stay; no temporary file is left.
    EXPECT_EQ(folderEntries(config().parent_path()),
              (std::set<std::string>{"settings.json", "settings.json.lumivale-bak", "settings.json.lumivale-orig"}));
}

TEST_F(HookInstallerTest, BrokenStates) {
    struct Case {
        std::string command;
        bool executable;
        HookInstallState::Kind kind;
    };
    const std::vector<Case> cases{
        {"/usr/local/bin/lumivale hook claude", true, HookInstallState::Kind::installed},
        {"/usr/local/bin/lumivale hook claude", false, HookInstallState::Kind::broken},
        {"/Applications/Ralo.app/Contents/MacOS/ralo hook claude", true, HookInstallState::Kind::broken},
        {"lumivale hook claude", false, HookInstallState::Kind::installed}, // never tested
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        auto root = HookConfigEditor::install(JSONValue::object(), AgentIntegration::claude, c.command);
        writeFile(config(), root.prettyPrinted());
        std::vector<std::string> asked;
        const auto hooks = installer(config(), AgentIntegration::claude, [&](const std::string& path) {
            asked.push_back(path);
            return c.executable;
        });
        const auto state = hooks.state();
        EXPECT_EQ(state.kind(), c.kind);
        EXPECT_EQ(state.command(), c.command);
        if (!c.command.starts_with('/')) {
            EXPECT_TRUE(asked.empty());
        }
    }
    // A partial installation can be broken as well.
    auto root = HookConfigEditor::install(JSONValue::object(), AgentIntegration::claude, "/gone/lumivale hook claude");
    auto map = *root.find("hooks");
    map.remove("Stop");
    root.set("hooks", map);
    writeFile(config(), root.prettyPrinted());
    EXPECT_EQ(installer(config(), AgentIntegration::claude, [](const std::string&) { return false; }).state(),
              HookInstallState::broken("/gone/lumivale hook claude"));
}

TEST_F(HookInstallerTest, DefaultExecutableCheckUsesTheFileSystem) {
    const auto script = folder / "bin/lumivale";
    writeFile(script, "#!/bin/sh\n");
    const auto hooks = HookInstaller(AgentIntegration::qwen, folder / "settings.json", {}, fileSystem);
    hooks.install(script.string());
    EXPECT_EQ(hooks.state().kind(), HookInstallState::Kind::broken); // not executable yet
    std::filesystem::permissions(script, std::filesystem::perms(0755));
    EXPECT_EQ(hooks.state().kind(), HookInstallState::Kind::installed);
}

TEST_F(HookInstallerTest, UninstallEdgeCases) {
    const auto hooks = installer(config());
    EXPECT_EQ(hooks.uninstall(), HookInstaller::Outcome::unchanged());
    EXPECT_FALSE(std::filesystem::exists(config().parent_path()));

    writeFile(config(), "[1, 2]");
    const auto error = failure([&] { hooks.uninstall(); });
    EXPECT_EQ(error, HookConfigError::unexpectedShape("top level is not an object"));
    EXPECT_EQ(error.description(), "unexpected structure: top level is not an object");
    EXPECT_EQ(hooks.state(), HookInstallState::invalidConfig("top level is not an object"));
}

TEST_F(HookInstallerTest, DroidEditsTheWholeFile) {
    const auto file = folder / ".factory/hooks.json";
    writeFile(file, testData("droid-foreign.json"));
    const auto hooks = installer(file, AgentIntegration::droid);
    // Only the predecessor's handler is there: its tool is gone.
    EXPECT_EQ(hooks.state(), HookInstallState::broken("/usr/bin/ralo hook droid"));
    EXPECT_TRUE(hooks.install(tool).isChanged());
    EXPECT_EQ(readFile(file), testData("droid-foreign.installed.json"));
}

TEST(HookInstallerDefaults, DefaultConfigIsUnderTheHomeFolder) {
    const std::filesystem::path home = "/home/ann";
    for (const auto agent : allAgentIntegrations) {
        const auto config = defaultConfigURL(agent, home);
        EXPECT_TRUE(config.is_absolute()) << config;
        EXPECT_TRUE(config.string().starts_with(home.string() + "/")) << config;
    }
}

} // namespace
} // namespace lumivale
