// A temporary folder that tests fill with fake sysfs, procfs or simulated-machine files; it is
// removed with everything in it when the fixture goes away.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace lumivale::testing {

class FixtureTree {
public:
    FixtureTree() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string{base && *base ? base : "/tmp"} + "/lumivale-power-XXXXXX";
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        root_ = pattern;
    }
    FixtureTree(const FixtureTree&) = delete;
    FixtureTree& operator=(const FixtureTree&) = delete;
    ~FixtureTree() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    const std::filesystem::path& root() const { return root_; }

    // Writes `content` and a newline, the way sysfs presents attributes.
    const FixtureTree& file(std::string_view relativePath, std::string_view content) const {
        const auto path = root_ / relativePath;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream{path} << content << "\n";
        return *this;
    }
    void folder(std::string_view relativePath) const { std::filesystem::create_directories(root_ / relativePath); }

private:
    std::filesystem::path root_;
};

} // namespace lumivale::testing
