// The main() of a fuzz target built without libFuzzer: runs LLVMFuzzerTestOneInput once on each
// file named, and on each file of each folder named, so that the seed corpora replay as tests under
// any compiler and sanitizer. A failed check inside the target aborts, which fails the test.
// Usage: <target> [--leading-bytes=0,1,...] <file or folder>...
// --leading-bytes runs every input once for each byte listed, put in front of it: for the targets
// that read a selector from their first byte.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> contentsOf(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Every regular file named or inside a folder named, in a stable order.
std::vector<fs::path> inputsIn(const std::vector<fs::path>& paths) {
    std::vector<fs::path> inputs;
    for (const auto& path : paths) {
        if (fs::is_directory(path)) {
            std::vector<fs::path> children;
            for (const auto& entry : fs::directory_iterator(path))
                if (entry.is_regular_file()) children.push_back(entry.path());
            std::sort(children.begin(), children.end());
            inputs.insert(inputs.end(), children.begin(), children.end());
        } else {
            inputs.push_back(path);
        }
    }
    return inputs;
}

// "0,1,17" -> {0, 1, 17}; empty when the text holds a value that is not a byte.
std::vector<std::uint8_t> bytesIn(std::string_view list) {
    std::vector<std::uint8_t> bytes;
    while (!list.empty()) {
        const auto comma = list.find(',');
        const auto item = list.substr(0, comma);
        std::uint8_t value = 0;
        const auto [end, error] = std::from_chars(item.data(), item.data() + item.size(), value);
        if (error != std::errc() || end != item.data() + item.size()) return {};
        bytes.push_back(value);
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    }
    return bytes;
}

} // namespace

int main(int argc, char** argv) {
    constexpr std::string_view leadingOption = "--leading-bytes=";
    std::vector<std::uint8_t> leadingBytes;
    std::vector<fs::path> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        if (argument.starts_with(leadingOption)) {
            leadingBytes = bytesIn(argument.substr(leadingOption.size()));
            if (leadingBytes.empty()) {
                std::fprintf(stderr, "%s: bad byte list in %s\n", argv[0], argv[i]);
                return 2;
            }
        } else {
            paths.emplace_back(argument);
        }
    }
    for (const auto& path : paths) {
        if (!fs::exists(path)) {
            std::fprintf(stderr, "%s: no such seed file or folder: %s\n", argv[0], path.c_str());
            return 2;
        }
    }
    const auto inputs = inputsIn(paths);
    // A corpus that went missing must not pass as a replay of nothing.
    if (inputs.empty()) {
        std::fprintf(stderr, "usage: %s [--leading-bytes=N,...] <seed file or folder>...\n", argv[0]);
        return 2;
    }
    std::size_t runs = 0;
    for (const auto& input : inputs) {
        auto data = contentsOf(input);
        if (leadingBytes.empty()) {
            LLVMFuzzerTestOneInput(data.data(), data.size());
            ++runs;
            continue;
        }
        data.insert(data.begin(), 0);
        for (const auto byte : leadingBytes) {
            data.front() = byte;
            LLVMFuzzerTestOneInput(data.data(), data.size());
            ++runs;
        }
    }
    std::printf("%zu inputs from %zu seeds ran without a failed check\n", runs, inputs.size());
    return 0;
}
