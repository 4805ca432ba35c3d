#include "LumivaleIntegrations/HookConfigEditor.h"

#include "LumivaleCore/ShellWord.h"
#include "LumivaleIntegrations/HookConfigError.h"
#include "Platform/UnicodeText/UnicodeText.h"

#include <algorithm>
#include <array>
#include <functional>
#include <vector>

namespace lumivale::HookConfigEditor {

namespace {

std::string_view lastPathComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    if (path == "/") return path;
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::vector<std::string_view> spaceSeparatedWords(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto space = text.find(' ', start);
        const auto end = space == std::string_view::npos ? text.size() : space;
        if (end > start) words.push_back(text.substr(start, end - start));
        if (space == std::string_view::npos) break;
        start = space + 1;
    }
    return words;
}

// The first word of the command after trimming spaces and tabs from both ends.
std::optional<std::pair<std::string, std::string>> splitTrimmed(std::string_view command) {
    return splitFirstWord(unicode::trimmingHorizontalWhitespace(command));
}

// Calls `visit` for every handler object inside the event value (an array of object groups, each
// with an array under its last "hooks"), with the group that holds it.
void forEachHandler(const JSONValue* eventValue,
                    const std::function<void(const JSONValue& group, const JSONValue& handler)>& visit) {
    const auto* groups = eventValue ? eventValue->arrayValue() : nullptr;
    if (!groups) return;
    for (const auto& group : *groups) {
        if (!group.isObject()) continue;
        const JSONValue* hooks = group.find("hooks");
        const auto* handlers = hooks ? hooks->arrayValue() : nullptr;
        if (!handlers) continue;
        for (const auto& handler : *handlers)
            if (handler.isObject()) visit(group, handler);
    }
}

// The handler's command when it is one of Lumivale's for the agent.
const std::string* ownCommand(const JSONValue& handler, AgentIntegration agent) {
    const JSONValue* command = handler.find("command");
    const std::string* text = command ? command->stringValue() : nullptr;
    return text && isLumivaleHookCommand(*text, agent) ? text : nullptr;
}

std::vector<std::string> lumivaleCommands(const JSONValue* eventValue, AgentIntegration agent) {
    std::vector<std::string> commands;
    forEachHandler(eventValue, [&](const JSONValue&, const JSONValue& handler) {
        if (const auto* command = ownCommand(handler, agent)) commands.push_back(*command);
    });
    return commands;
}

JSONValue handler(const HookSpec& spec, AgentIntegration agent, std::string_view command) {
    JSONValue::Object members;
    members.push_back({"type", JSONValue::string("command")});
    if (agent == AgentIntegration::gemini) members.push_back({"name", JSONValue::string("lumivale")});
    members.push_back({"command", JSONValue::string(std::string(command))});
    members.push_back({"timeout", JSONValue::number(std::to_string(spec.timeout))});
    return JSONValue::object(std::move(members));
}

JSONValue group(const HookSpec& spec, AgentIntegration agent, std::string_view command) {
    JSONValue::Object members;
    if (spec.matcher) members.push_back({"matcher", JSONValue::string(*spec.matcher)});
    members.push_back({"hooks", JSONValue::array({handler(spec, agent, command)})});
    return JSONValue::object(std::move(members));
}

// One pair of an event map after own handlers were removed, with its position in the map before.
struct RankedMember {
    std::size_t position;
    JSONMember member;
};

// The pairs of the event map without own handlers, each with its former position; pairs left with
// no groups are gone. `changed` tells whether anything was removed.
struct StrippedMap {
    std::vector<RankedMember> pairs;
    bool changed = false;
};

StrippedMap removingOwnHandlers(const JSONValue::Object& pairs, AgentIntegration agent) {
    StrippedMap result;
    for (std::size_t position = 0; position < pairs.size(); ++position) {
        const auto& pair = pairs[position];
        const auto* groups = pair.value.arrayValue();
        if (!groups || groups->empty()) {
            result.pairs.push_back({position, pair});
            continue;
        }
        bool groupsChanged = false;
        JSONValue::Array newGroups;
        for (const auto& group : *groups) {
            const JSONValue* hooks = group.isObject() ? group.find("hooks") : nullptr;
            const auto* handlers = hooks ? hooks->arrayValue() : nullptr;
            if (!handlers) {
                newGroups.push_back(group);
                continue;
            }
            JSONValue::Array remaining;
            for (const auto& handler : *handlers)
                if (!handler.isObject() || !ownCommand(handler, agent)) remaining.push_back(handler);
            if (remaining.size() == handlers->size()) {
                newGroups.push_back(group);
                continue;
            }
            groupsChanged = true;
            if (remaining.empty()) continue;
            JSONValue kept = group;
            kept.set("hooks", JSONValue::array(std::move(remaining)));
            newGroups.push_back(std::move(kept));
        }
        if (!groupsChanged) {
            result.pairs.push_back({position, pair});
            continue;
        }
        result.changed = true;
        if (!newGroups.empty()) result.pairs.push_back({position, {pair.key, JSONValue::array(std::move(newGroups))}});
    }
    return result;
}

JSONValue objectOf(std::vector<RankedMember> ranked) {
    JSONValue::Object members;
    members.reserve(ranked.size());
    for (auto& entry : ranked) members.push_back(std::move(entry.member));
    return JSONValue::object(std::move(members));
}

JSONValue replacingEventMap(const JSONValue& root, JSONValue newMap, AgentIntegration agent) {
    if (hookMapLocation(agent) == HookMapLocation::root) return newMap;
    JSONValue result = root;
    if (!newMap.objectMembers()->empty()) {
        result.set("hooks", std::move(newMap));
        return result;
    }
    const auto& members = *root.objectMembers();
    const auto hooksPairs = std::count_if(members.begin(), members.end(), [](const JSONMember& m) {
        return unicode::canonicallyEquivalent(m.key, "hooks");
    });
    // Earlier duplicates of "hooks" are shadowed by the last one, which was the map in force. They
    // are the user's and stay; emptying the last keeps them from coming back into force.
    if (hooksPairs > 1) result.set("hooks", JSONValue::object());
    else result.remove("hooks");
    return result;
}

} // namespace

std::string command(std::string_view binaryPath, AgentIntegration agent) {
    return shellQuote(binaryPath) + " hook " + std::string(rawValue(agent));
}

std::optional<std::pair<std::string, std::string>> splitFirstWord(std::string_view text) {
    if (text.empty()) return std::nullopt;
    if (text.front() == '\'') {
        std::string word;
        std::size_t pos = 1; // just after an opening quotation mark
        while (true) {
            const auto close = text.find('\'', pos);
            if (close == std::string_view::npos) return std::nullopt;
            word.append(text.substr(pos, close - pos));
            const auto after = text.substr(close + 1);
            if (!after.starts_with("\\''")) return std::pair{std::move(word), std::string(after)};
            word += '\'';
            pos = close + 4;
        }
    }
    if (text.front() == '"') {
        const auto close = text.find('"', 1);
        if (close == std::string_view::npos) return std::nullopt;
        return std::pair{std::string(text.substr(1, close - 1)), std::string(text.substr(close + 1))};
    }
    const auto space = text.find(' ');
    if (space == std::string_view::npos) return std::pair{std::string(text), std::string()};
    return std::pair{std::string(text.substr(0, space)), std::string(text.substr(space))};
}

bool isLumivaleHookCommand(std::string_view command, AgentIntegration agent) {
    const auto split = splitTrimmed(command);
    if (!split) return false;
    const auto name = lastPathComponent(split->first);
    if (std::find(hookBinaryNames.begin(), hookBinaryNames.end(), name) == hookBinaryNames.end()) return false;
    const auto words = spaceSeparatedWords(split->second);
    return words.size() == 2 && words[0] == "hook" && words[1] == rawValue(agent);
}

bool isLegacyCommand(std::string_view command) {
    const auto split = splitTrimmed(command);
    return split && lastPathComponent(split->first) == legacyToolName;
}

std::optional<std::string> binaryPath(std::string_view ofCommand) {
    auto split = splitTrimmed(ofCommand);
    if (!split) return std::nullopt;
    return std::move(split->first);
}

std::optional<JSONValue> eventMap(const JSONValue& root, AgentIntegration agent) {
    if (!root.isObject()) throw HookConfigError::unexpectedShape("top level is not an object");
    if (hookMapLocation(agent) == HookMapLocation::root) return root;
    const JSONValue* hooks = root.find("hooks");
    if (!hooks) return std::nullopt;
    if (!hooks->isObject()) throw HookConfigError::unexpectedShape("\"hooks\" is not an object");
    return *hooks;
}

bool isUpToDate(const JSONValue& map, AgentIntegration agent, std::string_view command) {
    const auto* pairs = map.objectMembers();
    if (!pairs) return false;
    const auto& specs = hookSpecs(agent);
    std::size_t ownHandlers = 0;
    for (const auto& pair : *pairs)
        forEachHandler(&pair.value, [&](const JSONValue&, const JSONValue& handler) {
            if (ownCommand(handler, agent)) ++ownHandlers;
        });
    if (ownHandlers != specs.size()) return false;
    for (const auto& spec : specs) {
        std::size_t found = 0;
        bool current = false;
        forEachHandler(map.find(spec.event), [&](const JSONValue& group, const JSONValue& handlerValue) {
            if (!ownCommand(handlerValue, agent)) return;
            ++found;
            const JSONValue* matcher = group.find("matcher");
            const bool matcherCurrent = spec.matcher
                                            ? (matcher && matcher->stringValue() &&
                                               unicode::canonicallyEquivalent(*matcher->stringValue(), *spec.matcher))
                                            : matcher == nullptr;
            current = matcherCurrent && handlerValue == handler(spec, agent, command);
        });
        if (found != 1 || !current) return false;
    }
    return true;
}

HookInstallState state(const JSONValue& root, AgentIntegration agent) {
    std::optional<JSONValue> map;
    try {
        map = eventMap(root, agent);
    } catch (const HookConfigError& error) {
        return HookInstallState::invalidConfig(error.payload());
    }
    if (!map) return HookInstallState::notInstalled();
    std::optional<std::string> first;
    std::vector<std::string> missing;
    for (const auto& spec : hookSpecs(agent)) {
        auto commands = lumivaleCommands(map->find(spec.event), agent);
        if (commands.empty()) missing.push_back(spec.event);
        else if (!first) first = std::move(commands.front());
    }
    if (!first) return HookInstallState::notInstalled();
    if (missing.empty()) return HookInstallState::installed(std::move(*first));
    return HookInstallState::partial(std::move(*first), std::move(missing));
}

JSONValue install(const JSONValue& root, AgentIntegration agent, std::string_view command) {
    const auto map = eventMap(root, agent);
    if (map && isUpToDate(*map, agent, command)) return root;

    const JSONValue::Object noPairs;
    const JSONValue::Object& prior = map ? *map->objectMembers() : noPairs;
    std::vector<RankedMember> working = removingOwnHandlers(prior, agent).pairs;

    for (const auto& spec : hookSpecs(agent)) {
        // The last pair with the event's key, as a lookup finds it.
        auto existing = std::find_if(working.rbegin(), working.rend(), [&](const RankedMember& entry) {
            return unicode::canonicallyEquivalent(entry.member.key, spec.event);
        });
        if (existing == working.rend()) {
            // A new pair, or one that only held own handlers: it goes back where the key first was,
            // and a key that is new follows all others in table order.
            auto first = std::find_if(prior.begin(), prior.end(), [&](const JSONMember& pair) {
                return unicode::canonicallyEquivalent(pair.key, spec.event);
            });
            const auto position = static_cast<std::size_t>(first - prior.begin());
            working.push_back({position, {spec.event, JSONValue::array({group(spec, agent, command)})}});
            continue;
        }
        const auto* groups = existing->member.value.arrayValue();
        if (!groups) {
            const std::string name =
                hookMapLocation(agent) == HookMapLocation::root ? spec.event : "hooks." + spec.event;
            throw HookConfigError::unexpectedShape("\"" + name + "\" is not an array");
        }
        JSONValue::Array extended = *groups;
        extended.push_back(group(spec, agent, command));
        existing->member.value = JSONValue::array(std::move(extended));
    }

    // Pairs that stayed keep their order exactly, duplicates included; the map is edited on its
    // own and goes back into the root in one step, so the root's "hooks" member keeps its place
    // even when removing the old entries emptied the map on the way.
    std::stable_sort(working.begin(), working.end(),
                     [](const RankedMember& a, const RankedMember& b) { return a.position < b.position; });

    JSONValue newMap = objectOf(std::move(working));
    if (hookMapLocation(agent) == HookMapLocation::root) return newMap;
    JSONValue result = root;
    result.set("hooks", std::move(newMap));
    return result;
}

JSONValue uninstall(const JSONValue& root, AgentIntegration agent) {
    std::optional<JSONValue> map;
    try {
        map = eventMap(root, agent);
    } catch (const HookConfigError&) {
        return root;
    }
    if (!map || map->objectMembers()->empty()) return root;
    auto stripped = removingOwnHandlers(*map->objectMembers(), agent);
    if (!stripped.changed) return root;
    return replacingEventMap(root, objectOf(std::move(stripped.pairs)), agent);
}

} // namespace lumivale::HookConfigEditor
