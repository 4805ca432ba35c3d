/*
 * Reads the lid state and the presence of a lid switch from proc and sysfs files below a given
 * root. A lid counts as present if ACPI lists a lid button or an input device has the switch bit.
 */
#include "Platform/PowerManagement/LidSwitchSysfs.h"

#include "Platform/PowerManagement/SysfsFile.h"

#include <charconv>
#include <linux/input-event-codes.h>

namespace lumivale {

namespace fs = std::filesystem;

std::optional<bool> readAcpiLidClosed(const fs::path& root) {
    const fs::path folder = root / "proc/acpi/button/lid";
    // The first button with a recognised state decides; an unreadable or unrecognised one is
    // passed over.
    for (const auto& name : SysfsFile::sortedEntries(folder)) {
        auto text = SysfsFile::readText(folder / name / "state");
        if (!text) continue;
        // "state:      open"
        std::string_view value{*text};
        if (auto colon = value.find(':'); colon != std::string_view::npos) value.remove_prefix(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
        if (value == "closed") return true;
        if (value == "open") return false;
    }
    return std::nullopt;
}

bool switchCapabilitiesIncludeLid(std::string_view capabilities) {
    auto lastSpace = capabilities.find_last_of(' ');
    // The lowest bits are in the last word: "1 0" has the word "0" and no lid switch, while "0 1"
    // has one.
    std::string_view lowest = lastSpace == std::string_view::npos ? capabilities : capabilities.substr(lastSpace + 1);
    unsigned long long bits = 0;
    auto [ptr, ec] = std::from_chars(lowest.data(), lowest.data() + lowest.size(), bits, 16);
    // The whole word must be hexadecimal; an empty or partly parsed one counts as no lid switch.
    if (ec != std::errc{} || ptr != lowest.data() + lowest.size()) return false;
    return (bits >> SW_LID) & 1U;
}

bool machineHasLidSwitch(const fs::path& root) {
    // An ACPI button entry is enough here, even if its state cannot be read.
    if (!SysfsFile::sortedEntries(root / "proc/acpi/button/lid").empty()) return true;
    const fs::path input = root / "sys/class/input";
    for (const auto& name : SysfsFile::sortedEntries(input)) {
        if (name.rfind("input", 0) != 0) continue;
        auto capabilities = SysfsFile::readText(input / name / "capabilities/sw");
        if (capabilities && switchCapabilitiesIncludeLid(*capabilities)) return true;
    }
    return false;
}

} // namespace lumivale
