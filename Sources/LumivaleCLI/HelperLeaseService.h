// The lease operations of `lumivale hold` over the helper client: each request waits for its
// completion (the client's own time-out bounds the wait) and a failure becomes a sentence.
#pragma once

#include "LumivaleCLI/HoldVerb.h"
#include "LumivaleXPC/HelperError.h"

#include <functional>
#include <memory>
#include <mutex>

namespace lumivale {
class HelperClient;
}

namespace lumivale::cli {

// What went wrong, for the terminal: a plain sentence per code, then the helper's own message.
std::string helperFailureText(const HelperError& error);

class HelperLeaseService final : public LeaseService {
public:
    explicit HelperLeaseService(HelperClient& client) : client_(client) {}

    std::optional<std::string> acquire(const std::string& clientID, double ttl, const std::string& reason) override;
    std::optional<std::string> renew(const std::string& clientID, double ttl) override;
    // The tool cannot tell whether an external display is connected, so it never claims one.
    std::optional<std::string> release(const std::string& clientID, bool forceSleepIfLidClosed) override;
    // Follows the client's event stream, whose one consumer this service then is.
    void watchConnection(std::function<void()> lost) override;

    // The function to call on a lost connection; shared with the stream's handler, which runs on
    // the client's thread and may outlive this service.
    struct Watch {
        std::mutex mutex;
        std::function<void()> lost;
    };

private:
    HelperClient& client_;
    std::shared_ptr<Watch> watch_ = std::make_shared<Watch>();
    bool following_ = false;
};

} // namespace lumivale::cli
