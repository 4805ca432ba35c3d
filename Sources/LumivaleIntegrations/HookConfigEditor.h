// The editing rules for Lumivale's hook entries in a coding agent's parsed configuration: building
// and recognising the hook command, reading the installation state, installing or repairing the
// entries and removing them. Pure functions; every entry Lumivale does not own, and the order of
// every key, stays as it was.
#pragma once

#include "LumivaleIntegrations/AgentIntegration.h"
#include "LumivaleIntegrations/HookInstallState.h"
#include "LumivaleIntegrations/JSONValue.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace lumivale::HookConfigEditor {

// The tool names whose hook commands count as Lumivale's own: its own tool and its predecessor's.
inline constexpr std::string_view ownToolName = "lumivale";
inline constexpr std::string_view legacyToolName = "ralo";
inline constexpr std::array<std::string_view, 2> hookBinaryNames{ownToolName, legacyToolName};

// The hook command: the tool path as one shell word (shellQuote), " hook " and the agent's raw value.
std::string command(std::string_view binaryPath, AgentIntegration agent);

// The first shell word of a text and the rest after it (the rest starts at the separating space).
// Absent for the empty text and for a quotation that is never closed.
std::optional<std::pair<std::string, std::string>> splitFirstWord(std::string_view text);

// Whether the command runs Lumivale's (or the predecessor's) tool with exactly "hook <agent>".
bool isLumivaleHookCommand(std::string_view command, AgentIntegration agent);
// Whether the command runs the predecessor's tool.
bool isLegacyCommand(std::string_view command);
// The command's program: its first word, unquoted; absent when there is none.
std::optional<std::string> binaryPath(std::string_view ofCommand);

// The event map: the root itself or its last "hooks" value; absent when there is no "hooks" key.
// Throws HookConfigError::unexpectedShape when the root or "hooks" is not an object.
std::optional<JSONValue> eventMap(const JSONValue& root, AgentIntegration agent);

// Whether the entries in the event map are exactly the ones `install` would write for the command.
bool isUpToDate(const JSONValue& eventMap, AgentIntegration agent, std::string_view command);

// Never throws: a root of the wrong shape is `invalidConfig` with the bare message.
HookInstallState state(const JSONValue& root, AgentIntegration agent);

// Installs or repairs the entries so that each event of the agent's table has exactly one current
// handler. Returns the root unchanged when it is already up to date. Throws
// HookConfigError::unexpectedShape when the file's structure does not allow it.
JSONValue install(const JSONValue& root, AgentIntegration agent, std::string_view command);

// Removes every own handler, and the groups and events that held nothing else. Never throws: a
// root of the wrong shape is returned unchanged.
JSONValue uninstall(const JSONValue& root, AgentIntegration agent);

} // namespace lumivale::HookConfigEditor
