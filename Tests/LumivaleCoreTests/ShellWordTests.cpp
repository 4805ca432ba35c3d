#include "LumivaleCore/ShellWord.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumivale {
namespace {

TEST(ShellWord, QuotesWhatAShellWouldNotReadLiterally) {
    struct Case {
        std::string text;
        std::string quoted;
    };
    const std::vector<Case> cases{
        {"/usr/local/bin/lumivale", "/usr/local/bin/lumivale"},
        {"/opt/a_b+c-d@e:f,g=h.i/lumivale", "/opt/a_b+c-d@e:f,g=h.i/lumivale"},
        {"/Applications/Lumivale App/lumivale", "'/Applications/Lumivale App/lumivale'"},
        {"", "''"},
        {"-rf", "'-rf'"},
        {"/it's/here", "'/it'\\''s/here'"},
        {"/tmp/$(reboot)", "'/tmp/$(reboot)'"},
        {"/x/caf\xC3\xA9", "'/x/caf\xC3\xA9'"},
        // Safe characters that a shell would still read specially.
        {"PATH=/tmp/lumivale", "'PATH=/tmp/lumivale'"},
        {"a=b", "'a=b'"},
        {"=lumivale", "'=lumivale'"},
        {"if", "'if'"},
        {"done", "'done'"},
    };
    for (const auto& c : cases) EXPECT_EQ(shellQuote(c.text), c.quoted) << c.text;
    // Exactly the 71 safe characters stay bare in a path; every other printable ASCII character
    // gets the path quoted.
    EXPECT_EQ(shellSafe.size(), 71u);
    for (char c = 0x21; c < 0x7F; ++c) {
        const std::string path = std::string("/x") + c;
        const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                          std::string_view("/._+-@:,=").find(c) != std::string_view::npos;
        EXPECT_EQ(shellQuote(path) == path, safe) << path;
    }
}

} // namespace
} // namespace lumivale
