// The application's receiving end of the channel from the command-line tool. It validates what
// arrives and hands it to three callbacks on the thread that drives the center and the scheduler
// (the main thread): agent events as they come, integration changes coalesced over 0.5 s, and
// lumivale:// command URLs. Malformed or foreign notifications are ignored silently.
#pragma once

#include "LumivaleCore/AgentEvent.h"
#include "Platform/DistributedNotifications/NotificationCenter.h"
#include "Platform/Observation/Observation.h"
#include "Platform/Timers/ScheduledTimer.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumivale {

class AppChannelListener {
public:
    static constexpr double coalesceDelay = 0.5;
    static constexpr std::size_t maxCommandURLLength = 200; // user-perceived characters

    using AgentEventHandler = std::function<void(const AgentEvent&)>;
    using IntegrationsChangedHandler = std::function<void()>;
    // Receives a URL text whose scheme is exactly "lumivale"; what it means is the command parser's call.
    using CommandHandler = std::function<void(const std::string& url)>;

    // Registers, in this order: the command observer (only with onCommand), the agent-event
    // observer, the integrations-changed observer.
    AppChannelListener(notifications::NotificationCenter& center, timers::TimerService& scheduler,
                       AgentEventHandler onAgentEvent, IntegrationsChangedHandler onIntegrationsChanged,
                       CommandHandler onCommand = {});
    // The registrations and the pending change end with the listener.
    ~AppChannelListener() = default;

    AppChannelListener(const AppChannelListener&) = delete;
    AppChannelListener& operator=(const AppChannelListener&) = delete;

    // Removes every registration and cancels a pending coalesced change; afterwards no callback
    // runs any more. Harmless when repeated.
    void invalidate();

    const std::vector<Observation>& observations() const { return observations_; }
    bool integrationsChangePending() const { return pendingIntegrationsChange_.isScheduled(); }

    // The checks a command URL text must pass before it reaches onCommand.
    static bool isAcceptableCommandURL(std::string_view text);

private:
    void receiveCommand(const notifications::Notification& notification);
    void receiveAgentEvent(const notifications::Notification& notification);
    void receiveIntegrationsChanged();

    timers::TimerService& scheduler_;
    AgentEventHandler onAgentEvent_;
    IntegrationsChangedHandler onIntegrationsChanged_;
    CommandHandler onCommand_;
    // Declared last: they go first, while what their callbacks use still exists.
    std::vector<Observation> observations_;
    timers::ScheduledTimer pendingIntegrationsChange_;
};

} // namespace lumivale
