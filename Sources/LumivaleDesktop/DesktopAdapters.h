// The live desktop adapters of this session, for the application's composition.
#pragma once

#include "LumivaleAppKit/HotKey/HotKeyBackend.h"
#include "LumivaleAppKit/SystemEvents/SystemEventFeed.h"
#include "Platform/Timers/EventLoop.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumivale::DesktopAdapters {

// The X server's key grab on an X11 session, else the desktop portal's global shortcuts where the
// desktop offers them; null where the session has no global keys (the hot key is then absent).
std::shared_ptr<HotKeyBackend> hotKeyBackend();

// Wake and power supply (logind and kernel uevents), thermal uevents, screens added or removed
// (needs the QGuiApplication), power profiles and screens waking (system bus), each left out or
// silent where unavailable. The power events are watched on `loop` (the main thread's), which
// outlives the feeds. `sessionID` is the logind session the application runs in ($XDG_SESSION_ID,
// read at launch): the screens that wake are those of that session.
std::vector<std::unique_ptr<SystemEventFeed>> systemEventFeeds(timers::EventLoop& loop,
                                                               const std::optional<std::string>& sessionID);

} // namespace lumivale::DesktopAdapters
