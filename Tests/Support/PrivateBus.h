// A private dbus-daemon for one test, started from a minimal configuration that lets every
// client own any name, and stopped with the fixture.
#pragma once

#include "Support/FixtureTree.h"

#include <sys/types.h>

#include <memory>
#include <string>

namespace lumivale::testing {

class PrivateBus {
public:
    // Throws std::runtime_error when the daemon does not come up within a few seconds.
    explicit PrivateBus(const std::string& daemonPath);
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    const std::string& address() const { return address_; }

private:
    FixtureTree folder_;
    pid_t pid_ = -1;
    std::string address_;
};

// A private bus from the dbus-daemon the build found, or nothing where it found none: the test
// then skips, saying `noDBusDaemon`.
std::unique_ptr<PrivateBus> startPrivateBus();
inline constexpr const char* noDBusDaemon = "dbus-daemon not found";

} // namespace lumivale::testing
