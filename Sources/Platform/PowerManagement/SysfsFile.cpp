/*
 * Reads small kernel attribute files and folder listings without throwing on I/O errors. Text is
 * read in full up to a size limit and stripped of trailing blanks, and integers are parsed from
 * that stripped text.
 */
#include "Platform/PowerManagement/SysfsFile.h"

#include "Platform/FileDescriptor/UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace lumivale::SysfsFile {

namespace {
// Attribute files are a line or two; a larger file is not one we read.
constexpr std::size_t maxAttributeBytes = 4096;
} // namespace

std::optional<std::string> readText(const std::filesystem::path& path) {
    UniqueFd fd{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY)};
    if (!fd) return std::nullopt;
    std::string text;
    char buffer[1024];
    // The limit is tested before each read, so a file of exactly 4096 bytes gets one more read,
    // finds the end and is accepted. One more byte makes the text too long, and the file is
    // refused rather than cut short.
    while (text.size() <= maxAttributeBytes) {
        ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    if (text.size() > maxAttributeBytes) return std::nullopt;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\t')) text.pop_back();
    return text;
}

std::optional<std::int64_t> readInteger(const std::filesystem::path& path) {
    auto text = readText(path);
    if (!text || text->empty()) return std::nullopt;
    std::int64_t value = 0;
    const char* end = text->data() + text->size();
    auto [ptr, ec] = std::from_chars(text->data(), end, value);
    // The whole text must be the number: "42 C" stops early at the space, and a value beyond 64
    // bits sets an error code. Both give an absent result.
    if (ec != std::errc{} || ptr != end) return std::nullopt;
    return value;
}

std::vector<std::string> sortedEntries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    std::filesystem::directory_iterator it{folder, error};
    if (error) return names;
    for (std::filesystem::directory_iterator end; it != end; it.increment(error)) {
        // A failure partway through the listing keeps the names read so far.
        if (error) break;
        names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace lumivale::SysfsFile
