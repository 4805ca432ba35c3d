// A temporary folder that tests fill with fake sysfs, procfs or simulated-machine files; it is
// removed with everything in it when the fixture goes away.
#pragma once

#include "Support/TemporaryFolder.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace lumivale::testing {

class FixtureTree {
public:
    const std::filesystem::path& root() const { return folder_.path(); }

    // Writes `content` and a newline, the way sysfs presents attributes.
    const FixtureTree& file(std::string_view relativePath, std::string_view content) const {
        const auto path = root() / relativePath;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream{path} << content << "\n";
        return *this;
    }
    void folder(std::string_view relativePath) const { std::filesystem::create_directories(root() / relativePath); }

private:
    TemporaryFolder folder_;
};

} // namespace lumivale::testing
