#include "Platform/PowerManagement/SimulatedMachine.h"
#include "Platform/SystemError/ErrnoText.h"

#include "Platform/FileDescriptor/UniqueFd.h"
#include "Platform/FileDescriptor/UnixSocketAddress.h"
#include "Platform/FileSystem/AtomicFile.h"
#include "Platform/PowerManagement/SysfsFile.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

namespace lumivale {

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 4> thermalNames{"nominal", "fair", "serious", "critical"};
constexpr std::array<std::string_view, 5> failureModes{"none", "not-privileged", "unavailable", "failed", "ignore"};

// A datagram event is a kind and a short name; anything longer is not one of ours.
constexpr std::size_t maxEventBytes = 512;

void writeAll(int fd, std::string_view text, const fs::path& path) {
    while (!text.empty()) {
        ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            throw SimulatedMachineError(failedTo("write", path.native(), errno));
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

} // namespace

const SimulatedSettingInfo& settingInfo(SimulatedSetting setting) {
    for (const auto& info : simulatedSettings)
        if (info.setting == setting) return info;
    return simulatedSettings.front(); // unreachable: the table lists every setting
}

std::optional<SimulatedSetting> simulatedSettingNamed(std::string_view name) {
    for (const auto& info : simulatedSettings)
        if (info.name == name) return info.setting;
    return std::nullopt;
}

std::optional<bool> parseSimulatedBool(std::string_view text) {
    if (text == "true") return true;
    if (text == "false") return false;
    return std::nullopt;
}

std::optional<long long> parseSimulatedInteger(std::string_view text) {
    long long value = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc{} || ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<int> parseSimulatedThermal(std::string_view text) {
    for (std::size_t i = 0; i < thermalNames.size(); ++i)
        if (text == thermalNames[i]) return static_cast<int>(i);
    auto raw = parseSimulatedInteger(text);
    if (!raw || *raw < 0) return std::nullopt;
    return *raw > 3 ? 3 : static_cast<int>(*raw);
}

std::optional<std::pair<long long, long long>> parseSimulatedCapacity(std::string_view text) {
    auto slash = text.find('/');
    if (slash == std::string_view::npos) {
        auto percent = parseSimulatedInteger(text);
        if (!percent) return std::nullopt;
        return std::pair{*percent, 100LL};
    }
    auto current = parseSimulatedInteger(text.substr(0, slash));
    auto maximum = parseSimulatedInteger(text.substr(slash + 1));
    if (!current || !maximum) return std::nullopt;
    return std::pair{*current, *maximum};
}

bool isValidSimulatedValue(SimulatedSetting setting, std::string_view value) {
    switch (setting) {
    case SimulatedSetting::ac:
    case SimulatedSetting::charging:
    case SimulatedSetting::clamshell:
    case SimulatedSetting::lowPower:
    case SimulatedSetting::sleepDisabled:
        return parseSimulatedBool(value).has_value();
    case SimulatedSetting::battery:
        return value == "none" || value == "unknown" || parseSimulatedCapacity(value).has_value();
    case SimulatedSetting::current:
        return parseSimulatedInteger(value).has_value();
    case SimulatedSetting::timeToEmpty: {
        auto minutes = parseSimulatedInteger(value);
        return minutes && *minutes >= 0;
    }
    case SimulatedSetting::lid:
        return value == "open" || value == "closed";
    case SimulatedSetting::thermal:
        return parseSimulatedThermal(value).has_value();
    case SimulatedSetting::failSetSleepDisabled:
        return std::find(failureModes.begin(), failureModes.end(), value) != failureModes.end();
    case SimulatedSetting::failSleep:
        return value != "ignore" && std::find(failureModes.begin(), failureModes.end(), value) != failureModes.end();
    }
    return false;
}

std::string encodeSimulatedEvent(const PowerEvent& event) {
    std::string text{rawValue(event.kind)};
    if (!event.name.empty() && event.name != text) text += " " + event.name;
    return text;
}

std::optional<PowerEvent> decodeSimulatedEvent(std::string_view datagram) {
    if (datagram.empty() || datagram.size() > maxEventBytes) return std::nullopt;
    auto space = datagram.find(' ');
    auto kind = powerEventKindFromRawValue(datagram.substr(0, space));
    if (!kind) return std::nullopt;
    std::string name =
        space == std::string_view::npos ? std::string{rawValue(*kind)} : std::string{datagram.substr(space + 1)};
    // The name ends up in logs and status records: printable ASCII only.
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f) return std::nullopt;
    if (name.empty()) return std::nullopt;
    return PowerEvent{*kind, std::move(name)};
}

SimulatedMachine SimulatedMachine::create(const fs::path& folder) {
    if (::mkdir(folder.c_str(), 0700) < 0 && errno != EEXIST)
        throw SimulatedMachineError(failedTo("create", folder.native(), errno));
    struct stat info {};
    if (::stat(folder.c_str(), &info) < 0) throw SimulatedMachineError(failedTo("open", folder.native(), errno));
    if (!S_ISDIR(info.st_mode)) throw SimulatedMachineError(failedTo("open", folder.native(), ENOTDIR));
    SimulatedMachine machine{folder};
    constexpr std::array<std::pair<SimulatedSetting, std::string_view>, 12> laptop{{
        {SimulatedSetting::ac, "true"},
        {SimulatedSetting::battery, "80"},
        {SimulatedSetting::charging, "false"},
        {SimulatedSetting::current, "unknown"},
        {SimulatedSetting::timeToEmpty, "unknown"},
        {SimulatedSetting::lid, "open"},
        {SimulatedSetting::clamshell, "true"},
        {SimulatedSetting::thermal, "nominal"},
        {SimulatedSetting::lowPower, "false"},
        {SimulatedSetting::sleepDisabled, "false"},
        {SimulatedSetting::failSetSleepDisabled, "none"},
        {SimulatedSetting::failSleep, "none"},
    }};
    for (const auto& [setting, value] : laptop) machine.write(setting, value);
    const fs::path record = folder / forcedSleepsFile;
    UniqueFd fd{::open(record.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)};
    if (!fd) throw SimulatedMachineError(failedTo("create", record.native(), errno));
    return machine;
}

fs::path SimulatedMachine::fileOf(SimulatedSetting setting) const { return folder_ / settingInfo(setting).fileName; }

std::optional<std::string> SimulatedMachine::read(SimulatedSetting setting) const {
    return SysfsFile::readText(fileOf(setting));
}

void SimulatedMachine::write(SimulatedSetting setting, std::string_view value) const {
    const auto& info = settingInfo(setting);
    const fs::path path = fileOf(setting);
    if (value == "unknown" && info.mayBeUnknown) {
        if (::unlink(path.c_str()) < 0 && errno != ENOENT)
            throw SimulatedMachineError(failedTo("remove", path.native(), errno));
        return;
    }
    if (!isValidSimulatedValue(setting, value))
        throw SimulatedMachineError("invalid value \"" + std::string{value} + "\" for " + std::string{info.name});

    try {
        AtomicFile::write(std::string{value} + "\n", path, 0600);
    } catch (const FileError& error) {
        throw SimulatedMachineError("cannot " + error.verb() + " " + error.path().string() + ": " + error.reason());
    }
}

void SimulatedMachine::recordForcedSleep(std::string_view line) const {
    const fs::path record = folder_ / forcedSleepsFile;
    UniqueFd fd{::open(record.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600)};
    if (!fd) throw SimulatedMachineError(failedTo("open", record.native(), errno));
    // One write per line, so concurrent readers never see half a record.
    writeAll(fd.get(), std::string{line} + "\n", record);
    if (::close(fd.release()) < 0) throw SimulatedMachineError(failedTo("close", record.native(), errno));
}

std::vector<std::string> SimulatedMachine::forcedSleeps() const {
    std::vector<std::string> lines;
    const fs::path record = folder_ / forcedSleepsFile;
    UniqueFd fd{::open(record.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY)};
    if (!fd) return lines;
    std::string text;
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

bool SimulatedMachine::sendEvent(const PowerEvent& event) const {
    const fs::path path = eventSocketPath();
    const auto address = unixSocketAddress(path);
    if (!address) throw SimulatedMachineError("socket path too long: " + path.string());
    UniqueFd socket{::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0)};
    if (!socket) throw SimulatedMachineError(failedTo("make a socket for", path.native(), errno));
    const std::string datagram = encodeSimulatedEvent(event);
    if (::sendto(socket.get(), datagram.data(), datagram.size(), MSG_DONTWAIT,
                 reinterpret_cast<const sockaddr*>(&*address), sizeof *address) < 0) {
        if (errno == ENOENT || errno == ECONNREFUSED) return false;
        throw SimulatedMachineError(failedTo("send an event to", path.native(), errno));
    }
    return true;
}

} // namespace lumivale
