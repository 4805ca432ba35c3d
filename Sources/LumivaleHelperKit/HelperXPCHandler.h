// Serves the helper protocol for one connection. The protocol version is answered at once on the
// connection thread; every other request hops to the main loop through the requests' queue, in turn
// with other users' requests, where it calls the one HelperService with the connection's peer, and
// its one reply hops back to the connection thread, which alone may send on the connection.
// Exceptions stop here: a failure becomes the reply's error.
#pragma once

#include "LumivaleHelperKit/HelperPeer.h"
#include "LumivaleHelperKit/HelperRequestQueue.h"
#include "LumivaleHelperKit/HelperService.h"
#include "LumivaleXPC/HelperProtocol.h"
#include "Platform/Timers/EventLoop.h"

#include <functional>
#include <memory>

namespace lumivale {

class HelperXPCHandler final : public LumivaleHelperProtocol {
public:
    // `service` and the connection loop must outlive the work the handler posts; `requests` leads
    // to the main loop.
    HelperXPCHandler(HelperService& service, std::shared_ptr<HelperPeer> peer, HelperRequestQueue requests,
                     timers::EventLoop& connectionLoop);

    void protocolVersion(VersionReply reply) override;
    void acquireLease(std::string clientID, double ttl, std::string reason, SuccessReply reply) override;
    void renewLease(std::string clientID, double ttl, SuccessReply reply) override;
    void releaseLease(std::string clientID, bool forceSleepIfLidClosed, SuccessReply reply) override;
    void releaseLease(std::string clientID, bool forceSleepIfLidClosed, bool externalDisplayConnected,
                      SuccessReply reply) override;
    void status(DataReply reply) override;
    void setEmergencyFloor(std::int64_t percent, SuccessReply reply) override;
    void sleepNow(SuccessReply reply) override;

    const std::shared_ptr<HelperPeer>& peer() const { return peer_; }

private:
    // Runs `work` on the main loop and sends (true, no error) or (false, its HelperError).
    void onMain(std::function<void(HelperService&, HelperPeer&)> work, SuccessReply reply);

    HelperService& service_;
    std::shared_ptr<HelperPeer> peer_;
    HelperRequestQueue requests_;
    timers::EventLoop& connectionLoop_;
};

} // namespace lumivale
