#include "LumivaleSensors/DisplaySensors.h"
#include "Platform/Displays/DrmConnectors.h"
#include "Support/FixtureTree.h"

#include <gtest/gtest.h>

namespace lumivale {
namespace {

using testing::FixtureTree;

TEST(DisplaySensors, ExternalDisplayIsAConnectedConnectorThatIsNoInternalPanel) {
    using Connectors = std::vector<std::pair<std::string, std::string>>; // name, status
    const struct {
        const char* label;
        Connectors connectors;
        bool external;
    } cases[] = {
        {"no DRM at all", {}, false},
        {"only the built-in panel", {{"card0-eDP-1", "connected"}, {"card0-HDMI-A-1", "disconnected"}}, false},
        {"panel and a monitor", {{"card0-eDP-1", "connected"}, {"card0-HDMI-A-1", "connected"}}, true},
        {"monitor on a second card", {{"card0-eDP-1", "connected"}, {"card1-DP-3", "connected"}}, true},
        {"older panels", {{"card0-LVDS-1", "connected"}, {"card0-DSI-1", "connected"}}, false},
        {"desktop with a monitor only", {{"card0-DP-1", "connected"}}, true},
        {"status unknown", {{"card0-DP-1", "unknown"}}, false},
        {"writeback connectors are no displays", {{"card0-Writeback-1", "connected"}}, false},
    };
    for (const auto& test : cases) {
        FixtureTree tree;
        if (!test.connectors.empty()) {
            tree.file("sys/class/drm/version", "drm 1.1.0 20060810");
            tree.folder("sys/class/drm/card0");
        }
        for (const auto& [name, status] : test.connectors) tree.file("sys/class/drm/" + name + "/status", status);
        EXPECT_EQ(DisplaySensors::externalDisplayConnected(tree.root()), test.external) << test.label;
    }
}

TEST(DrmConnectors, ConnectorTypeFromTheFolderName) {
    const std::pair<std::string_view, std::string_view> cases[] = {{"card0-eDP-1", "eDP"}, {"card1-HDMI-A-2", "HDMI-A"},
                                                                   {"card0", ""},          {"version", ""},
                                                                   {"card0-DP", ""},       {"renderD128", ""}};
    for (const auto& [name, type] : cases) EXPECT_EQ(connectorType(name), type) << name;
}

} // namespace
} // namespace lumivale
