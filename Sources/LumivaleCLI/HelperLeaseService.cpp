#include "LumivaleCLI/HelperLeaseService.h"

#include "LumivaleXPC/HelperClient.h"

#include <future>

namespace lumivale::cli {

namespace {

struct CodeText {
    HelperErrorCode code;
    const char* text;
};

constexpr CodeText codeTexts[] = {
    {HelperErrorCode::notPrivileged, "the helper lacks the rights to keep the computer awake"},
    {HelperErrorCode::verifyFailed, "the helper could not confirm the sleep setting"},
    {HelperErrorCode::leaseUnknown, "the helper no longer knows this hold"},
    {HelperErrorCode::invalidArgument, "the helper refused the request as invalid"},
    {HelperErrorCode::versionMismatch, "the installed helper does not speak this tool's protocol"},
    {HelperErrorCode::connectionFailed, "the helper is not running or cannot be reached"},
    {HelperErrorCode::timeout, "the helper did not answer in time"},
    {HelperErrorCode::emergencyFloor, "the battery is at its emergency floor and draining"},
    {HelperErrorCode::tooManyClients, "the helper has too many requests or clients"},
    {HelperErrorCode::internalError, "the helper failed"},
    {HelperErrorCode::clientRefused,
     "the helper refused this program; reinstalling it, or restarting it after an upgrade, lets it in again"},
};

std::optional<std::string> outcome(std::future<HelperResult<void>> pending) {
    const auto result = pending.get();
    if (result.ok()) return std::nullopt;
    return helperFailureText(result.error());
}

// A completion that hands its result to the waiting caller.
auto completion(const std::shared_ptr<std::promise<HelperResult<void>>>& promise) {
    return [promise](HelperResult<void> result) { promise->set_value(std::move(result)); };
}

// Takes the stream's events one after the other until it ends. The handler holds the stream only
// weakly: the stream keeps the handler, and the client owns the stream.
void follow(const std::shared_ptr<HelperLeaseService::Watch>& watch, const std::weak_ptr<HelperEventStream>& stream) {
    const auto events = stream.lock();
    if (!events) return;
    events->next([watch, stream](std::optional<HelperClientEvent> event) {
        if (!event) return; // the client is gone
        {
            const std::lock_guard lock(watch->mutex);
            if (watch->lost) watch->lost();
        }
        follow(watch, stream);
    });
}

} // namespace

std::string helperFailureText(const HelperError& error) {
    std::string text = "the helper failed";
    for (const auto& entry : codeTexts)
        if (entry.code == error.code()) text = entry.text;
    if (error.message() && !error.message()->empty()) text += " (" + *error.message() + ")";
    return text;
}

std::optional<std::string> HelperLeaseService::acquire(const std::string& clientID, double ttl,
                                                       const std::string& reason) {
    auto promise = std::make_shared<std::promise<HelperResult<void>>>();
    auto pending = promise->get_future();
    client_.acquireLease(clientID, ttl, reason, completion(promise));
    return outcome(std::move(pending));
}

std::optional<std::string> HelperLeaseService::renew(const std::string& clientID, double ttl) {
    auto promise = std::make_shared<std::promise<HelperResult<void>>>();
    auto pending = promise->get_future();
    client_.renewLease(clientID, ttl, completion(promise));
    return outcome(std::move(pending));
}

std::optional<std::string> HelperLeaseService::release(const std::string& clientID, bool forceSleepIfLidClosed) {
    auto promise = std::make_shared<std::promise<HelperResult<void>>>();
    auto pending = promise->get_future();
    client_.releaseLease(clientID, forceSleepIfLidClosed, false, completion(promise));
    return outcome(std::move(pending));
}

void HelperLeaseService::watchConnection(std::function<void()> lost) {
    {
        const std::lock_guard lock(watch_->mutex);
        watch_->lost = std::move(lost);
    }
    // Outside the lock: a waiting event runs its handler at once, on this thread.
    if (!following_) {
        following_ = true;
        follow(watch_, client_.events());
    }
}

} // namespace lumivale::cli
