/*
 * Runs one lumivale-simctl command against a simulated machine kept in a folder. The argument list
 * starts with FOLDER and the command word, and the entry point routes the command to a helper or
 * handles it in place. Changes are written through SimulatedMachine and then announced as power
 * events, so a listening helper reacts at once. Usage mistakes print the usage text and return 2,
 * and a SimulatedMachineError from any command is caught in one place and returns 1. Except for
 * "create", a command needs the folder to exist already.
 */
#include "Platform/PowerManagement/SimulatedMachineTool.h"

#include "Platform/CommandLine/OptionScan.h"
#include "Platform/PowerManagement/SimulatedMachine.h"

#include <filesystem>
#include <set>

namespace lumivale {

namespace {

constexpr int exitFailure = 1;
constexpr int exitUsage = 2;
constexpr int exitNoListener = 3;

constexpr std::string_view usage =
    "usage: lumivale-simctl FOLDER COMMAND [ARGUMENTS]\n"
    "  create                        make FOLDER a simulated laptop: on AC, battery 80, not charging,\n"
    "                                lid open, closing the lid sleeps, thermal nominal, no low power,\n"
    "                                SleepDisabled off, no forced sleeps\n"
    "  show                          print every setting as NAME=VALUE\n"
    "  get SETTING                   print one setting (\"unknown\" when not set)\n"
    "  set SETTING VALUE [...]       change settings and tell a watching helper\n"
    "  inject EVENT [NAME]           send wake, will-sleep, going-down, going-down-cancelled,\n"
    "                                power-source-changed or lid-changed to the helper\n"
    "  forced-sleeps [--count]       print the forced sleeps, one per line, or their number\n"
    "settings and values:\n"
    "  ac true|false|unknown         battery none|unknown|PERCENT|CURRENT/MAX\n"
    "  charging true|false|unknown   current MILLIAMPS|unknown   time-to-empty MINUTES|unknown\n"
    "  lid open|closed|unknown       clamshell true|false|unknown\n"
    "  thermal nominal|fair|serious|critical|unknown             low-power true|false|unknown\n"
    "  sleep-disabled true|false|unknown\n"
    "  fail-set-sleep-disabled none|not-privileged|unavailable|failed|ignore\n"
    "  fail-sleep none|not-privileged|unavailable|failed\n";

int usageError(std::ostream& err, std::string_view problem) {
    err << "lumivale-simctl: " << problem << "\n" << usage;
    return exitUsage;
}

int set(const SimulatedMachine& machine, const std::vector<std::string>& arguments, std::ostream& err) {
    // The count includes FOLDER and "set", so valid calls have an even number of at least 4: "box
    // set ac true" has 4, while "box set ac" has 3 and is refused.
    if (arguments.size() < 4 || arguments.size() % 2 != 0) return usageError(err, "set needs SETTING VALUE pairs");
    // Check every pair before writing any, so a typo changes nothing.
    std::vector<std::pair<SimulatedSetting, std::string>> changes;
    for (std::size_t i = 2; i < arguments.size(); i += 2) {
        auto setting = simulatedSettingNamed(arguments[i]);
        if (!setting) return usageError(err, "unknown setting \"" + arguments[i] + "\"");
        const auto& value = arguments[i + 1];
        // The word "unknown" passes only for settings that may be unknown; every other value must
        // satisfy the setting's own syntax.
        if (!(value == "unknown" && settingInfo(*setting).mayBeUnknown) && !isValidSimulatedValue(*setting, value))
            return usageError(err, "invalid value \"" + value + "\" for " + arguments[i]);
        changes.emplace_back(*setting, value);
    }
    // A set, so two changed settings that share an event kind cause one event rather than two.
    std::set<PowerEventKind> announcements;
    for (const auto& [setting, value] : changes) {
        // Pairs are written in the order given, so a setting named twice ends with its last value.
        // If a write throws, the earlier pairs stay written and no event is sent, because the
        // announcements come after this loop.
        machine.write(setting, value);
        if (auto kind = settingInfo(setting).announcedAs) announcements.insert(*kind);
    }
    // Nobody watching is fine: a helper started later reads the files anyway.
    for (auto kind : announcements) machine.sendEvent(PowerEvent{kind, "lumivale-simctl set"});
    return 0;
}

int inject(const SimulatedMachine& machine, const std::vector<std::string>& arguments, std::ostream& err) {
    if (arguments.size() < 3 || arguments.size() > 4) return usageError(err, "inject needs EVENT [NAME]");
    auto kind = powerEventKindFromRawValue(arguments[2]);
    if (!kind) return usageError(err, "unknown event \"" + arguments[2] + "\"");
    // Without NAME the event is named after its kind, so "inject wake" sends an event named
    // "wake".
    PowerEvent event{*kind, arguments.size() == 4 ? arguments[3] : std::string{rawValue(*kind)}};
    // Encoding and decoding the event once here catches a name that the wire format cannot carry.
    // The receiver drops datagrams it cannot decode, so without this check such an event would
    // vanish while the command reported success.
    if (!decodeSimulatedEvent(encodeSimulatedEvent(event))) return usageError(err, "invalid event name");
    // Unlike "set", which has done its work once the files are written, this command has no effect
    // without a listener, so that case gets its own exit status.
    if (!machine.sendEvent(event)) {
        err << "lumivale-simctl: no helper is watching " << machine.folder().string() << "\n";
        return exitNoListener;
    }
    return 0;
}

// Whether `forced-sleeps` was asked for the number only; nothing for anything but --count.
std::optional<bool> countOption(const std::vector<std::string>& arguments) {
    static constexpr option options[] = {{"count", no_argument, nullptr, 1}, {nullptr, 0, nullptr, 0}};
    // Only FOLDER is cut off. The command word stays as the first element, where getopt-style
    // parsing expects a program name, so it is not counted among the operands checked below.
    OptionScan scan({arguments.begin() + 1, arguments.end()}, options, OptionScan::Order::mixed);
    bool count = false;
    for (auto next = scan.next(); !std::holds_alternative<OptionScan::End>(next); next = scan.next()) {
        if (std::holds_alternative<OptionScan::Problem>(next)) return std::nullopt;
        // Neither the end nor a problem, so this is the one option in the table. Repeating --count
        // changes nothing.
        count = true;
    }
    if (!scan.operands().empty()) return std::nullopt;
    return count;
}

} // namespace

int runSimulatedMachineTool(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    if (arguments.size() < 2) return usageError(err, "missing FOLDER or COMMAND");
    try {
        const std::string& command = arguments[1];
        if (command == "create") {
            if (arguments.size() != 2) return usageError(err, "create takes no arguments");
            // Handled before the folder check below, since the folder need not exist yet.
            SimulatedMachine::create(arguments[0]);
            return 0;
        }
        SimulatedMachine machine{arguments[0]};
        // The error_code overload makes an unreadable path count as "not a directory". The
        // throwing overload would raise a filesystem_error, which the handler below does not
        // catch.
        std::error_code error;
        if (!std::filesystem::is_directory(machine.folder(), error)) {
            err << "lumivale-simctl: no simulated machine at " << machine.folder().string() << "\n";
            return exitFailure;
        }
        if (command == "show" || command == "get") {
            // Left empty for "show", which then prints the whole table; "get" fills it to pick a
            // single row.
            std::optional<SimulatedSetting> only;
            if (command == "get") {
                if (arguments.size() != 3) return usageError(err, "get needs one SETTING");
                only = simulatedSettingNamed(arguments[2]);
                if (!only) return usageError(err, "unknown setting \"" + arguments[2] + "\"");
            } else if (arguments.size() != 2) {
                return usageError(err, "show takes no arguments");
            }
            for (const auto& info : simulatedSettings) {
                if (only && info.setting != *only) continue;
                // A setting without a value prints as "unknown", the same word that "set" accepts
                // for it.
                auto value = machine.read(info.setting).value_or("unknown");
                if (only) out << value << "\n";
                else out << info.name << "=" << value << "\n";
            }
            return 0;
        }
        if (command == "set") return set(machine, arguments, err);
        if (command == "inject") return inject(machine, arguments, err);
        if (command == "forced-sleeps") {
            const auto count = countOption(arguments);
            if (!count) return usageError(err, "forced-sleeps takes only --count");
            auto lines = machine.forcedSleeps();
            if (*count) out << lines.size() << "\n";
            else
                for (const auto& line : lines) out << line << "\n";
            return 0;
        }
        return usageError(err, "unknown command \"" + command + "\"");
    } catch (const SimulatedMachineError& error) {
        err << "lumivale-simctl: " << error.what() << "\n";
        return exitFailure;
    }
}

} // namespace lumivale
