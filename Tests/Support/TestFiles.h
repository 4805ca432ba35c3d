// Reading, writing and inspecting files in tests.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumivale::testing {

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path.string());
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

// The file's bytes, or "" while it does not exist or cannot be read: for a file that another process
// writes (a log, a state file) and a test may look at before it does.
inline std::string readFileIfAny(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

inline void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

inline std::uint16_t permissionsOf(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) throw std::runtime_error("cannot stat " + path.string());
    return static_cast<std::uint16_t>(info.st_mode & 07777);
}

// The names in a folder, to see which files an operation left behind.
inline std::set<std::string> folderEntries(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Runs the call on a thread and tells whether it returned without waiting on the FIFO at `fifo`. A
// call still stuck opening or reading it after a generous deadline is released by opening and
// closing the FIFO's writing end, so that a regression fails the test instead of hanging it.
inline bool returnsWithoutWaitingOn(const std::filesystem::path& fifo, const std::function<void()>& call) {
    std::promise<void> returned;
    auto done = returned.get_future();
    std::thread caller([&] {
        call();
        returned.set_value();
    });
    bool prompt = done.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    while (done.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
        const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0) ::close(writer);
    }
    caller.join();
    return prompt;
}

// Sets the file-creation mask for one test and restores it.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(previous_); }

private:
    mode_t previous_;
};

} // namespace lumivale::testing
