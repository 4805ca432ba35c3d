#include "LumivaleController/Commands/URLCommandPolicy.h"

#include "Platform/UnicodeText/UnicodeText.h"

namespace lumivale::URLCommandPolicy {

const std::set<std::string, std::less<>>& trustedApps() {
    static const std::set<std::string, std::less<>> apps{
        "com.apple.shortcuts",           "com.apple.shortcuts.events", "com.apple.ScriptEditor2",
        "com.apple.Automator",           "com.apple.automator.runner", "com.raycast.macos",
        "com.runningwithcrayons.Alfred",
    };
    return apps;
}

bool needsConfirmation(const LumivaleCommand& command, const std::optional<URLCommandSender>& sender,
                       const std::optional<std::string>& ownBundleID) {
    static const auto trustedLowercased = [] {
        std::set<std::string, std::less<>> set;
        for (const auto& app : trustedApps()) set.insert(unicode::lowercased(app));
        return set;
    }();

    if (!command.canStart()) return false;
    if (!sender || !sender->pid) return true;
    if (sender->exited) return true;
    if (sender->trustedTool) return false;
    if (sender->bundleID) {
        if (ownBundleID && *sender->bundleID == *ownBundleID) return false;
        return !trustedLowercased.contains(unicode::lowercased(*sender->bundleID));
    }
    if (!sender->name) return true;
    return sender->handlesWeb;
}

} // namespace lumivale::URLCommandPolicy
