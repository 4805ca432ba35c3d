#include "LumivaleDesktop/DesktopAdapters.h"

#include "LumivaleAppKit/SystemEvents/PowerEventFeed.h"
#include "LumivaleAppKit/SystemEvents/ThermalUeventFeed.h"
#include "LumivaleDesktop/PortalHotKeyBackend.h"
#include "LumivaleDesktop/PowerProfileFeed.h"
#include "LumivaleDesktop/ScreenFeed.h"
#include "LumivaleDesktop/ScreenWakeFeed.h"
#include "LumivaleDesktop/XcbHotKeyBackend.h"
#include "Platform/PowerManagement/LinuxPowerEventSource.h"

#include <unistd.h>

namespace lumivale::DesktopAdapters {

std::shared_ptr<HotKeyBackend> hotKeyBackend() {
    if (auto x11 = XcbHotKeyBackend::fromApplication()) return x11;
    return PortalHotKeyBackend::fromSession();
}

std::vector<std::unique_ptr<SystemEventFeed>> systemEventFeeds(timers::EventLoop& loop,
                                                               const std::optional<std::string>& sessionID) {
    std::vector<std::unique_ptr<SystemEventFeed>> feeds;
    try {
        feeds.push_back(std::make_unique<PowerEventFeed>(std::make_unique<LinuxPowerEventSource>(), loop));
    } catch (const std::exception&) {
        // Nothing to read the power events with; the controller's tick still reads everything.
    }
    feeds.push_back(std::make_unique<ThermalUeventFeed>(loop));
    feeds.push_back(std::make_unique<ScreenFeed>());
    feeds.push_back(std::make_unique<PowerProfileFeed>(QDBusConnection::systemBus()));
    feeds.push_back(std::make_unique<ScreenWakeFeed>(
        QDBusConnection::systemBus(),
        ScreenWakeFeed::ThisSession{
            sessionID ? QString::fromLocal8Bit(sessionID->data(), static_cast<qsizetype>(sessionID->size()))
                      : QString(),
            ::getpid()}));
    return feeds;
}

} // namespace lumivale::DesktopAdapters
