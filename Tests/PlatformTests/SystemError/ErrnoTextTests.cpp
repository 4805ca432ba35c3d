#include "Platform/SystemError/ErrnoText.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace lumivale {
namespace {

TEST(ErrnoText, FailuresReadAsVerbPathAndTheSystemsText) {
    EXPECT_EQ(errnoText(ENOENT), "No such file or directory");
    EXPECT_EQ(failedTo("open", "/run/x.sock", ENOENT), "Failed to open /run/x.sock: No such file or directory");
}

} // namespace
} // namespace lumivale
