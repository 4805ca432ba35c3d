// Power events on Linux, each descriptor watched on the loop the source is started on: kernel
// uevents of the power-supply class, lid-switch input devices (readable by root only), and
// logind's signals PrepareForSleep (will sleep / did wake), PrepareForShutdown (going down /
// cancelled), the removal of a graphical user session (a logout) and changes of the lid
// properties. Signals are taken from logind's current unique bus name only, so no other bus client
// can fake them. A lost bus connection is retried every few seconds, on the loop's timers.
#pragma once

#include "Platform/FileDescriptor/UniqueFd.h"
#include "Platform/PowerManagement/PowerEventSource.h"
#include "Platform/PowerManagement/SystemBus.h"
#include "Platform/Timers/DescriptorWatch.h"
#include "Platform/Timers/ScheduledTimer.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace lumivale {

struct LinuxPowerEventSourceOptions {
    // Prefix of /sys/class/input and /dev/input.
    std::filesystem::path root = "/";
    // Absent: the system bus.
    std::optional<std::string> busAddress;
    std::chrono::microseconds callTimeout = std::chrono::milliseconds{500};
    // Kernel uevents and lid-switch devices; tests on a private bus turn them off.
    bool watchKernel = true;
    std::chrono::milliseconds reconnectInterval = std::chrono::seconds{5};
    // Told about failures that lose an event or a retry. Absent: a line on standard error.
    std::function<void(const std::string& line)> diagnostics;
};

class LinuxPowerEventSource final : public PowerEventSource {
public:
    // Opens the kernel's sources and connects to logind; a source that cannot be opened is only
    // listed in unwatched().
    explicit LinuxPowerEventSource(LinuxPowerEventSourceOptions options = {});
    ~LinuxPowerEventSource() override;
    LinuxPowerEventSource(const LinuxPowerEventSource&) = delete;
    LinuxPowerEventSource& operator=(const LinuxPowerEventSource&) = delete;

    void start(timers::EventLoop& loop, Deliver deliver) override;
    void stop() override;

    // What is not being watched right now and why, e.g. "logind: cannot connect to the system
    // bus: No such file or directory"; the caller's periodic work must cover for it.
    std::vector<std::string> unwatched() const;

    // Entry points of the sd-bus match callbacks.
    void handleManagerSignal(sd_bus_message* message);
    void handlePropertiesChanged(sd_bus_message* message);
    void handleNameOwnerChanged(sd_bus_message* message);
    void report(const std::string& line) const;

private:
    struct LidSwitch {
        UniqueFd fd;
        timers::DescriptorWatch watch;
    };

    void openUevents();
    void openLidSwitches();
    bool connectLogind();
    void watchBus();
    void dropLogind(const std::string& reason);
    void armReconnect();
    void reconnect();
    // After a watched descriptor had input: processes what the bus holds and delivers the batch.
    void served();
    void processLogind();
    void refreshGraphicalSessions();
    void checkSession(const std::string& id, const std::string& path);
    void drainUevents();
    void drainLidSwitch(int fd);
    bool fromLogind(sd_bus_message* message) const;
    void add(PowerEvent event);

    LinuxPowerEventSourceOptions options_;
    UniqueFd uevents_;
    std::vector<LidSwitch> lidSwitches_;
    SdBusPtr bus_;
    std::string logindOwner_;
    std::set<std::string> graphicalSessions_;
    std::vector<std::pair<std::string, std::string>> sessionsToCheck_;
    bool relistSessions_ = false;
    std::vector<PowerEvent> pending_;
    std::vector<std::string> kernelProblems_;
    std::string logindProblem_;
    // While started; the watches go before the descriptors they watch.
    timers::EventLoop* loop_ = nullptr;
    Deliver deliver_;
    timers::DescriptorWatch ueventWatch_;
    timers::DescriptorWatch busWatch_;
    timers::ScheduledTimer reconnect_;
    // Signals may already wait in the bus connection's queue, where no watch sees them.
    timers::ScheduledTimer serveQueued_;
};

} // namespace lumivale
