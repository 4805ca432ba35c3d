// The hook entries of the coding agents as the controller shows and changes them, and the
// settings' hook-integrated agents kept in step.
#include "ControllerFixture.h"
#include "LumivaleController/Testing/EnglishText.h"
#include "LumivaleIntegrations/HookConfigError.h"

namespace lumivale::doubles {
namespace {

using Integrations = ControllerFixture;

// The states go in as codex, claude, gemini, while the settings must come out as claude, codex.
// The refresh orders the list by catalog and leaves gemini out, because its hooks are partial.
TEST_F(Integrations, RefreshKeepsTheHookIntegratedAgentsInCatalogOrder) {
    auto& c = make();
    EXPECT_EQ(c.integrationStatus(AgentIntegration::claude), IntegrationStatus::notInstalled());
    integrations->states.insert_or_assign(AgentIntegration::codex,
                                          HookInstallState::installed("/usr/bin/lumivale hook codex"));
    integrations->states.insert_or_assign(AgentIntegration::claude,
                                          HookInstallState::installed("lumivale hook claude"));
    integrations->states.insert_or_assign(AgentIntegration::gemini,
                                          HookInstallState::partial("/usr/bin/lumivale hook gemini", {"Stop"}));
    c.refreshIntegrations();
    EXPECT_EQ(c.settings().hookIntegratedAgents, (std::vector<std::string>{"claude", "codex"}));
    // Two agents joined the list, yet the whole refresh costs a single save.
    EXPECT_EQ(settingsStore->saves.size(), 1u);
    EXPECT_EQ(c.integrationStatus(AgentIntegration::gemini), IntegrationStatus::partial());
    EXPECT_TRUE(c.integrationStatus(AgentIntegration::gemini).needsRepair());
    EXPECT_EQ(c.integrationStatus(AgentIntegration::claude), IntegrationStatus::installed()); // a bare name

    c.editSettings([](Settings& s) { s.hookIntegratedAgents = {"codex", "claude"}; });
    // Counted after the edit, so that a save made by editSettings itself is not charged to the
    // refresh. The refresh must compare the lists as sets: codex, claude stays as it is instead of
    // being rewritten as claude, codex.
    const auto saves = settingsStore->saves.size();
    c.refreshIntegrations();
    EXPECT_EQ(settingsStore->saves.size(), saves) << "the same set in another order writes nothing";
}

TEST_F(Integrations, AnInstallationRunningAnotherCopyOfTheTool) {
    integrations->ownPaths = {"/opt/lumivale/lumivale"};
    // The link resolves to the tool's own path, so claude's hook command, which names the link,
    // counts as this copy.
    integrations->links = {{"/home/u/bin/link", "/opt/lumivale/lumivale"}};
    integrations->states.insert_or_assign(AgentIntegration::codex,
                                          HookInstallState::installed("/opt/other/lumivale hook codex"));
    integrations->states.insert_or_assign(AgentIntegration::claude,
                                          HookInstallState::installed("/home/u/bin/link hook claude"));
    // The path /x is not an own path either, yet the status must be broken and not otherCopy: a
    // broken state wins over the comparison of paths.
    integrations->states.insert_or_assign(AgentIntegration::qwen, HookInstallState::broken("/x hook qwen"));
    auto& c = make();
    c.refreshIntegrations();
    // The reported path is the hook command without its arguments "hook codex".
    EXPECT_EQ(c.integrationStatus(AgentIntegration::codex), IntegrationStatus::otherCopy("/opt/other/lumivale"));
    EXPECT_EQ(c.integrationStatus(AgentIntegration::claude), IntegrationStatus::installed());
    EXPECT_EQ(c.integrationStatus(AgentIntegration::qwen), IntegrationStatus::broken());
    // No refresh follows, so the status has to consult the own paths when it is asked for. With
    // none to compare against, the codex command at the other path passes as installed.
    integrations->ownPaths.clear();
    EXPECT_EQ(c.integrationStatus(AgentIntegration::codex), IntegrationStatus::installed());
}

// Two results are followed here: the integration error, which a failed install sets, and the
// status, which comes from the state the port reports. A refresh may change the second but must
// leave the first alone.
TEST_F(Integrations, InstallErrorsBecomeTheIntegrationErrorAndNeverEscape) {
    auto& c = make();
    const auto comments = HookConfigError::containsComments("/home/u/.codex/hooks.json");
    integrations->failure = comments;
    integrations->states.insert_or_assign(AgentIntegration::codex,
                                          HookInstallState::invalidConfig(comments.description()));
    c.installHooks(AgentIntegration::codex);
    EXPECT_EQ(c.integrationError(), comments.description());
    // A configuration with comments gets a localized text in place of the raw description. Another
    // reason, such as the bad JSON below, is shown word for word.
    EXPECT_EQ(c.integrationStatus(AgentIntegration::codex),
              IntegrationStatus::invalid(doubles::englishText().tr("settings.agents.state.comments")));
    integrations->states.insert_or_assign(AgentIntegration::codex, HookInstallState::invalidConfig("bad JSON at 3"));
    c.refreshIntegrations();
    EXPECT_EQ(c.integrationStatus(AgentIntegration::codex), IntegrationStatus::invalid("bad JSON at 3"));
    EXPECT_EQ(c.integrationError(), comments.description()) << "a refresh keeps the error";

    // Nothing here clears the failure, yet this install succeeds, so the double spends it on the
    // first call. Success clears the old error and brings status and settings up to date without a
    // separate refresh.
    c.installHooks(AgentIntegration::codex);
    EXPECT_EQ(c.integrationError(), std::nullopt);
    EXPECT_EQ(c.integrationStatus(AgentIntegration::codex), IntegrationStatus::installed());
    EXPECT_EQ(c.settings().hookIntegratedAgents, std::vector<std::string>{"codex"});
    c.uninstallHooks(AgentIntegration::codex);
    EXPECT_EQ(c.integrationStatus(AgentIntegration::codex), IntegrationStatus::notInstalled());
    EXPECT_TRUE(c.settings().hookIntegratedAgents.empty());
}

// The controller gets null for its integrations here, while the fixture's double exists
// unconnected. A missing port must not be reported as an error either.
TEST_F(Integrations, WithoutThePortNothingHappens) {
    auto& c = make(false);
    c.refreshIntegrations();
    c.installHooks(AgentIntegration::claude);
    c.uninstallHooks(AgentIntegration::claude);
    EXPECT_EQ(c.integrationStatus(AgentIntegration::claude), IntegrationStatus::notInstalled());
    EXPECT_EQ(c.integrationError(), std::nullopt);
    EXPECT_TRUE(integrations->installed.empty());
}

} // namespace
} // namespace lumivale::doubles
