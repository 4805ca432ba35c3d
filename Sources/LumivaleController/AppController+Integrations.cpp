// The controller's side of the coding agents' hook entries: their state per agent, install and
// removal with a user-visible error, and the settings' hook-integrated agents kept in step.
#include "LumivaleController/AppController.h"

#include "LumivaleIntegrations/HookConfigEditor.h"
#include "LumivaleIntegrations/HookConfigError.h"

namespace lumivale {

// Reads every agent's state anew and brings the settings in line with it. Observers are notified
// only when a state differs, and settings are edited only when the installed agents differ, so a
// repeated call with nothing new changes nothing.
void AppController::refreshIntegrations() {
    if (!integrations_) return;
    std::map<AgentIntegration, HookInstallState> states;
    for (const auto agent : allAgentIntegrations) states.insert_or_assign(agent, integrations_->state(agent));
    if (states != integrationStates_) {
        integrationStates_ = std::move(states);
        notify(Field::integrationStates);
    }

    std::vector<std::string> installed;
    // The map has an entry for every listed agent after the step above, so `at` finds each one.
    for (const auto agent : allAgentIntegrations)
        if (integrationStates_.at(agent).isInstalled()) installed.emplace_back(rawValue(agent));
    // Compared as sets, so order and duplicates cause no edit: settings listing b, a equal an
    // installed a, b. When they do differ, the whole list is replaced.
    const std::set<std::string> installedSet(installed.begin(), installed.end());
    const std::set<std::string> current(settings_.hookIntegratedAgents.begin(), settings_.hookIntegratedAgents.end());
    if (installedSet != current) editSettings([&](Settings& settings) { settings.hookIntegratedAgents = installed; });
}

// Answers from the states stored by the last refresh; an agent without one counts as not
// installed. Only an installed hook goes on to the check of which tool its command runs.
IntegrationStatus AppController::integrationStatus(AgentIntegration agent) const {
    const auto found = integrationStates_.find(agent);
    if (found == integrationStates_.end()) return IntegrationStatus::notInstalled();
    const auto& state = found->second;
    switch (state.kind()) {
    case HookInstallState::Kind::notInstalled:
        return IntegrationStatus::notInstalled();
    case HookInstallState::Kind::partial:
        return IntegrationStatus::partial();
    case HookInstallState::Kind::broken:
        return IntegrationStatus::broken();
    case HookInstallState::Kind::invalidConfig:
        if (state.hasCommentsInConfig()) return IntegrationStatus::invalid(text_.tr("settings.agents.state.comments"));
        return IntegrationStatus::invalid(state.message().value_or(""));
    case HookInstallState::Kind::installed:
        break;
    }

    // Without the integrations object there is nothing to compare the tool with, so the stored
    // state stands.
    if (!integrations_) return IntegrationStatus::installed();
    const auto tool = HookConfigEditor::binaryPath(state.command().value_or(""));
    // A bare command name is found through the search path; nothing to compare.
    if (!tool || !tool->starts_with('/')) return IntegrationStatus::installed();
    if (integrations_->isOwnCLI(*tool)) return IntegrationStatus::installed();
    // An absolute path that is not this application's own tool: the hook works through another
    // copy, and the status names its path.
    return IntegrationStatus::otherCopy(*tool);
}

// `integrationError_` is shared by all agents and by install and removal, so a success of either
// kind clears an earlier message. Observers hear of it only when the text changes.
void AppController::installHooks(AgentIntegration agent) {
    if (!integrations_) return;
    std::optional<std::string> error;
    try {
        integrations_->install(agent);
    } catch (const HookConfigError& failure) {
        error = failure.description();
    } catch (const std::exception& failure) { // outside the port's contract; still never escapes
        error = failure.what();
    }
    if (error != integrationError_) {
        integrationError_ = std::move(error);
        notify(Field::integrationError);
    }
    // Runs after a failure too, so the stored states and settings follow what is really there
    // rather than what was attempted.
    refreshIntegrations();
}

// Follows the same course as `installHooks`: a failure becomes the shared error text, and the
// states are read again either way.
void AppController::uninstallHooks(AgentIntegration agent) {
    if (!integrations_) return;
    std::optional<std::string> error;
    try {
        integrations_->uninstall(agent);
    } catch (const HookConfigError& failure) {
        error = failure.description();
    } catch (const std::exception& failure) {
        error = failure.what();
    }
    if (error != integrationError_) {
        integrationError_ = std::move(error);
        notify(Field::integrationError);
    }
    refreshIntegrations();
}

} // namespace lumivale
