#include "LumivaleIntegrations/AppChannelListener.h"

#include "LumivaleCore/AgentEventCoding.h"
#include "LumivaleIntegrations/AppChannel.h"
#include "Platform/DistributedNotifications/Notification.h"
#include "Platform/UnicodeText/UnicodeText.h"

#include <cctype>

namespace lumivale {

using notifications::Notification;

namespace {

bool isSchemeCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

bool isHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// A text that forms a URL with a scheme: a scheme of RFC 3986 form, then ":", then only characters
// a URL may carry (no controls, spaces or the delimiters that must always be escaped), and every "%"
// starting an escape of two hexadecimal digits. Returns the scheme, or absent.
std::optional<std::string_view> urlScheme(std::string_view text) {
    const auto colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    const auto scheme = text.substr(0, colon);
    if (!std::isalpha(static_cast<unsigned char>(scheme.front()))) return std::nullopt;
    for (const char c : scheme)
        if (!isSchemeCharacter(c)) return std::nullopt;
    for (std::size_t i = colon + 1; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c <= 0x20 || c == 0x7f) return std::nullopt;
        if (std::string_view("\"<>\\^`{|}").find(static_cast<char>(c)) != std::string_view::npos) return std::nullopt;
        if (c == '%' && (i + 2 >= text.size() || !isHexDigit(text[i + 1]) || !isHexDigit(text[i + 2])))
            return std::nullopt;
    }
    return scheme;
}

} // namespace

AppChannelListener::AppChannelListener(notifications::NotificationCenter& center, timers::TimerService& scheduler,
                                       AgentEventHandler onAgentEvent, IntegrationsChangedHandler onIntegrationsChanged,
                                       CommandHandler onCommand)
    : scheduler_(scheduler), onAgentEvent_(std::move(onAgentEvent)),
      onIntegrationsChanged_(std::move(onIntegrationsChanged)), onCommand_(std::move(onCommand)) {
    if (onCommand_)
        observations_.push_back(
            center.addObserver(AppChannel::commandName(), [this](const Notification& n) { receiveCommand(n); }));
    observations_.push_back(
        center.addObserver(AgentEvent::notificationName(), [this](const Notification& n) { receiveAgentEvent(n); }));
    observations_.push_back(center.addObserver(AppChannel::integrationsChangedName(),
                                               [this](const Notification&) { receiveIntegrationsChanged(); }));
}

void AppChannelListener::invalidate() {
    observations_.clear();
    pendingIntegrationsChange_.cancel();
}

bool AppChannelListener::isAcceptableCommandURL(std::string_view text) {
    if (text.size() > maxCommandURLLength && unicode::characterCount(text) > maxCommandURLLength) return false;
    const auto scheme = urlScheme(text);
    return scheme && *scheme == "lumivale";
}

void AppChannelListener::receiveCommand(const Notification& notification) {
    if (!notification.userInfo || !onCommand_) return;
    const auto url = notification.userInfo->find("url");
    if (url == notification.userInfo->end() || !url->is_string()) return;
    const auto& text = url->get_ref<const std::string&>();
    if (!isAcceptableCommandURL(text)) return;
    onCommand_(text);
}

void AppChannelListener::receiveAgentEvent(const Notification& notification) {
    if (!notification.userInfo) return;
    if (auto event = agentEventFromUserInfo(*notification.userInfo)) onAgentEvent_(*event);
}

void AppChannelListener::receiveIntegrationsChanged() {
    if (pendingIntegrationsChange_.isScheduled()) return; // a refresh is already scheduled
    pendingIntegrationsChange_ = timers::ScheduledTimer(scheduler_, coalesceDelay, [this] {
        pendingIntegrationsChange_ = {};
        onIntegrationsChanged_();
    });
}

} // namespace lumivale
