/*
 * Checks LiveAgentIntegrations against a made-up home and tool tree in a temporary folder. Stub
 * scripts and symbolic links are laid out first; then the service is asked which lumivale path a
 * hook command gets, which paths count as own copies, and whether a hook can be installed and
 * removed. Two sources feed the answers: the link under home and the bundled path given to the
 * constructor, either of which may be absent.
 */
#include "LumivaleAppKit/Integrations/LiveAgentIntegrations.h"
#include "LumivaleIntegrations/HookConfigError.h"
#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

namespace lumivale {
namespace {

namespace fs = std::filesystem;
using testing::TemporaryFolder;

class AgentIntegrationsTest : public ::testing::Test {
protected:
    // Returns the path as composed, not normalized, so a ".." in the argument survives into the
    // test. The explicit chmod makes the mode independent of the umask.
    fs::path tool(const std::string& relative, bool executable = true) {
        const auto path = folder / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "#!/bin/sh\n";
        ::chmod(path.c_str(), executable ? 0755 : 0644);
        return path;
    }
    // The target need not exist, which the dangling case relies on. An existing link makes
    // create_symlink throw, so home must be cleared before linking again.
    void link(const fs::path& target) {
        fs::create_directories(stable().parent_path());
        fs::create_symlink(target, stable());
    }
    fs::path home() const { return folder / "home"; }
    fs::path stable() const { return home() / ".local/bin/lumivale"; }
    LiveAgentIntegrations service(std::optional<std::string> bundled) { return {home(), std::move(bundled)}; }

    TemporaryFolder folder;
};

TEST_F(AgentIntegrationsTest, TheStableLinkWinsWhenItLeadsToAnExecutableLumivale) {
    const auto bundled = tool("usr/share/lumivale/bin/lumivale").string();
    const auto installed = tool("opt/lumivale/lumivale");
    // The intermediate link has another name on purpose: what counts is the file at the end of the
    // chain, which is called lumivale.
    fs::create_symlink(installed, folder / "second-link");
    link(folder / "second-link"); // through a second link
    auto integrations = service(bundled);
    // The answer is the link's own path, not the file it resolves to.
    EXPECT_EQ(integrations.stableCLIPath(), stable().string());
    EXPECT_EQ(integrations.preferredCLIPath(), stable().string());
    EXPECT_EQ(integrations.ownCLIPaths(), (std::vector<std::string>{stable().string(), bundled}));
}

TEST_F(AgentIntegrationsTest, InvalidStableLinksLeaveTheInstalledTool) {
    const auto bundled = tool("usr/share/lumivale/bin/../bin/lumivale").string();
    // The bundled path goes in with "bin/../bin" and must come out as plain "bin".
    const auto normal = (folder / "usr/share/lumivale/bin/lumivale").string();
    struct Case {
        const char* name;
        std::function<void()> make;
    };
    // Each case breaks one condition for the stable path: being a link, ending at a file named
    // lumivale, that file being executable, and the target existing.
    const Case cases[] = {
        {"regular file", [&] { tool("home/.local/bin/lumivale"); }},
        {"other name", [&] { link(tool("opt/ralo/ralo")); }},
        {"not executable", [&] { link(tool("opt/lumivale/lumivale", false)); }},
        {"dangling", [&] { link(folder / "nowhere/lumivale"); }},
    };
    for (const auto& c : cases) {
        // Clears the previous case's link or file; remove_all deletes a link without following it.
        fs::remove_all(home());
        c.make();
        auto integrations = service(bundled);
        EXPECT_EQ(integrations.stableCLIPath(), std::nullopt) << c.name;
        EXPECT_EQ(integrations.preferredCLIPath(), normal) << c.name;
        EXPECT_EQ(integrations.ownCLIPaths(), std::vector<std::string>{normal}) << c.name;
    }
}

// A hook command names the tool by any path that leads to one of the own copies.
TEST_F(AgentIntegrationsTest, OwnToolsAreKnownByTheirPathsWithLinksResolved) {
    const auto bundled = tool("usr/bin/lumivale").string();
    const auto installed = tool("opt/lumivale/lumivale");
    link(installed);
    fs::create_symlink(bundled, folder / "to-bundled");
    // Two hops: to-stable leads to the stable link, which leads to opt/lumivale/lumivale.
    fs::create_symlink(stable(), folder / "to-stable");
    // Same file name and executable too, so a match by name alone would wrongly accept it.
    const auto other = tool("opt/other/lumivale").string();
    const auto integrations = service(bundled);
    for (const auto& own : {bundled, stable().string(), installed.string(), (folder / "to-bundled").string(),
                            (folder / "to-stable").string()})
        EXPECT_TRUE(integrations.isOwnCLI(own)) << own;
    EXPECT_FALSE(integrations.isOwnCLI(other));
    EXPECT_FALSE(integrations.isOwnCLI((folder / "missing/lumivale").string()));
    EXPECT_TRUE(LiveAgentIntegrations(folder / "empty-home", std::nullopt).isOwnCLI(other))
        << "no own copy known: nothing to compare";
}

TEST_F(AgentIntegrationsTest, InstallsIntoTheAgentsFileUnderHomeAndRemovesAgain) {
    const auto bundled = tool("usr/bin/lumivale").string();
    auto integrations = service(bundled);
    EXPECT_EQ(integrations.state(AgentIntegration::claude).kind(), HookInstallState::Kind::notInstalled);
    // Home does not exist yet, so installing also has to create the folders down to the settings
    // file.
    integrations.install(AgentIntegration::claude);
    const auto state = integrations.state(AgentIntegration::claude);
    EXPECT_TRUE(state.isInstalled());
    // With no stable link, the command falls back to the bundled path.
    EXPECT_NE(state.command()->find(bundled), std::string::npos);
    EXPECT_TRUE(fs::exists(home() / ".claude/settings.json"));
    integrations.uninstall(AgentIntegration::claude);
    EXPECT_EQ(integrations.state(AgentIntegration::claude).kind(), HookInstallState::Kind::notInstalled);
}

TEST_F(AgentIntegrationsTest, WithoutAToolInstallFailsButStateAndRemovalWork) {
    auto integrations = service(std::nullopt);
    EXPECT_EQ(integrations.preferredCLIPath(), std::nullopt);
    EXPECT_TRUE(integrations.ownCLIPaths().empty());
    try {
        integrations.install(AgentIntegration::codex);
        // FAIL returns from the test, so it is reached only when install did not throw.
        FAIL() << "no error";
    } catch (const HookConfigError& error) {
        EXPECT_EQ(error, HookConfigError::io("lumivale CLI not found in the app bundle"));
    }
    EXPECT_EQ(integrations.state(AgentIntegration::codex).kind(), HookInstallState::Kind::notInstalled);
    // Removing what was not installed must not throw; an exception here would fail the test.
    integrations.uninstall(AgentIntegration::codex);
    // A bundled path whose file lacks the executable bit counts as no tool.
    EXPECT_EQ(service(tool("usr/bin/lumivale", false).string()).bundledCLIPath(), std::nullopt);
}

} // namespace
} // namespace lumivale
