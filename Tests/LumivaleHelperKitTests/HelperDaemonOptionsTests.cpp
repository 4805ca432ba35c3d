/*
 * Feeds argument lists to parseHelperDaemonArguments and checks which alternative of the returned
 * variant comes back: the parsed options or a usage error.
 */
#include "LumivaleHelperKit/HelperDaemonOptions.h"
#include "LumivaleXPC/LumivaleXPCConstants.h"

#include <gtest/gtest.h>

namespace lumivale {
namespace {

using Arguments = std::vector<std::string>;

// Both spellings of a value, `--name value` and `--name=value`, have to give the same result.
TEST(HelperDaemonOptions, ParsesTheDaemonsOptionsAndIgnoresOthers) {
    const std::string cli = LumivaleXPCConstants::cliIdentifier();
    const std::string app = LumivaleXPCConstants::appBundleID();
    struct Case {
        Arguments arguments;
        HelperDaemonOptions expected;
    };
    // In the last case `cli` is given twice and the later path replaces the earlier one, so three
    // options leave two entries.
    const Case cases[] = {
        {{}, {}},
        {{"--unknown", "value", "--check"}, {.check = true}},
        {{"-h"}, {.help = true}},
        {{"--simulated-machine", "/tmp/m", "--socket=/tmp/s/helper.sock"},
         {.simulatedMachine = "/tmp/m", .socketPath = "/tmp/s/helper.sock"}},
        {{"--client-executable", cli + "=/opt/a/lumivale", "--client-executable=" + app + "=/opt/b/app",
          "--client-executable", cli + "=/opt/c/lumivale"},
         {.clientExecutables = {{cli, "/opt/c/lumivale"}, {app, "/opt/b/app"}}}},
    };
    for (const auto& c : cases) {
        const auto parsed = parseHelperDaemonArguments(c.arguments);
        // Asserted, not expected, because std::get on the other alternative would throw.
        ASSERT_TRUE(std::holds_alternative<HelperDaemonOptions>(parsed)) << ::testing::PrintToString(c.arguments);
        EXPECT_EQ(std::get<HelperDaemonOptions>(parsed), c.expected) << ::testing::PrintToString(c.arguments);
    }
}

TEST(HelperDaemonOptions, RefusesOptionsItCannotRunWith) {
    const std::string cli = LumivaleXPCConstants::cliIdentifier();
    // Refused here are a missing value, an empty one, a client without `=`, an identifier that is
    // not one of the known two, a relative path and an empty path.
    const Arguments cases[] = {
        {"--socket"},
        {"--simulated-machine="},
        {"--client-executable", "/opt/lumivale"},
        {"--client-executable", "org.example.other=/opt/lumivale"},
        {"--client-executable", cli + "=relative/lumivale"},
        {"--client-executable", cli + "="},
    };
    for (const auto& arguments : cases)
        EXPECT_TRUE(std::holds_alternative<HelperDaemonUsageError>(parseHelperDaemonArguments(arguments)))
            << ::testing::PrintToString(arguments);
}

} // namespace
} // namespace lumivale
