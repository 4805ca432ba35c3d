// libFuzzer target: the hook editing rules on parsed configurations.
// The first byte picks the agent and the tool path; the rest is the configuration. Checks for
// every document that parses: state and uninstall never throw; uninstall is idempotent; install
// either refuses with a shape error or gives a map that is up to date, reads as installed with
// the new command, installs again to the identical value, and removes again to what removing from
// the original gives (except for empty containers that removal drops by design: an empty "hooks"
// map and events that held only an empty list).
#include "LumivaleIntegrations/HookConfigEditor.h"
#include "LumivaleIntegrations/HookConfigError.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace lumivale;
namespace editor = lumivale::HookConfigEditor;

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

const char* const toolPaths[] = {"/usr/local/bin/lumivale", "/opt/My Tools/it's/lumivale", "/x/ralo", "/a=b/lumivale"};

// Whether, once own handlers are gone, the event map is empty or holds an event of the agent's
// table whose value is an empty list.
bool hasEmptyContainer(const JSONValue& root, AgentIntegration agent) {
    const auto stripped = editor::uninstall(root, agent);
    std::optional<JSONValue> map;
    try {
        map = editor::eventMap(stripped, agent);
    } catch (const HookConfigError&) {
        return false;
    }
    if (!map) return false;
    if (map->objectMembers()->empty()) return true;
    for (const auto& spec : hookSpecs(agent)) {
        const auto* value = map->find(spec.event);
        if (value && value->arrayValue() && value->arrayValue()->empty()) return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const auto agent = allAgentIntegrations[data[0] % allAgentIntegrations.size()];
    const std::string command = editor::command(toolPaths[(data[0] / 5) % 4], agent);
    JSONValue root;
    try {
        root = JSONValue::parse(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    } catch (const JSONValue::ParseError&) {
        return 0;
    }

    static_cast<void>(editor::state(root, agent));
    const JSONValue removed = editor::uninstall(root, agent);
    check(editor::uninstall(removed, agent) == removed);
    check(editor::state(removed, agent).command() == std::nullopt);

    JSONValue installed;
    try {
        installed = editor::install(root, agent, command);
    } catch (const HookConfigError& error) {
        check(error.kind() == HookConfigError::Kind::unexpectedShape);
        return 0;
    }
    const auto map = editor::eventMap(installed, agent);
    check(map && editor::isUpToDate(*map, agent, command));
    check(editor::state(installed, agent) == HookInstallState::installed(command));
    const JSONValue again = editor::install(installed, agent, command);
    check(again == installed && again.prettyPrinted() == installed.prettyPrinted());
    if (!hasEmptyContainer(root, agent)) check(editor::uninstall(installed, agent) == removed);
    // What is written parses back to the same value.
    check(JSONValue::parse(installed.prettyPrinted()) == installed);
    return 0;
}
