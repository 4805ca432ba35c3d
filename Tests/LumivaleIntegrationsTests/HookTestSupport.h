// Shared helpers of the hook-file tests: a temporary folder, golden files and file inspection.
#pragma once

#include "LumivaleIntegrations/HookConfigError.h"
#include "LumivaleIntegrations/HookInstallState.h"
#include "LumivaleIntegrations/HookInstaller.h"
#include "LumivaleIntegrations/JSONValue.h"
#include "Platform/FileSystem/FaultyFileSystem.h"
#include "Support/TemporaryFolder.h"
#include "Support/TestData.h"
#include "Support/TestFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include <cerrno>
#include <sys/stat.h>

namespace lumivale {

// Readable failure messages.
inline void PrintTo(const JSONValue& value, std::ostream* out) { *out << value.prettyPrinted(); }
inline void PrintTo(const HookConfigError& error, std::ostream* out) {
    *out << "HookConfigError(" << error.description() << ")";
}
inline void PrintTo(const HookInstaller::Outcome& outcome, std::ostream* out) {
    *out << (outcome.isChanged() ? "changed(" + (outcome.backup() ? outcome.backup()->string() : "none") + ")"
                                 : "unchanged");
}
inline void PrintTo(const HookInstallState& state, std::ostream* out) {
    static const char* names[] = {"installed", "partial", "broken", "invalidConfig", "notInstalled"};
    *out << names[static_cast<int>(state.kind())] << "(" << state.command().value_or(state.message().value_or(""));
    for (const auto& event : state.missing()) *out << ", " << event;
    *out << ")";
}

} // namespace lumivale

namespace lumivale::testing {

inline std::string testData(const std::string& name) { return readFile(testDataFolder() / name); }

} // namespace lumivale::testing
