/*
 * Turns each protocol call into a closure that is posted to the request queue under the peer's
 * uid, runs there against the service, and posts its reply to the connection loop. Lease requests,
 * the emergency floor and sleep-now share one path that answers success or an error; status takes
 * its own because its reply carries data. Arguments are moved into the closures, since the call
 * has returned by the time they run.
 */
#include "LumivaleHelperKit/HelperXPCHandler.h"

namespace lumivale {

namespace {

xpc::ErrorObject errorObject(const std::exception& error) { return HelperError::from(error).errorObject(); }

} // namespace

HelperXPCHandler::HelperXPCHandler(HelperService& service, std::shared_ptr<HelperPeer> peer,
                                   HelperRequestQueue requests, timers::EventLoop& connectionLoop)
    : service_(service), peer_(std::move(peer)), requests_(std::move(requests)), connectionLoop_(connectionLoop) {}

void HelperXPCHandler::protocolVersion(VersionReply reply) { reply(lumivaleHelperProtocolVersion); }

// The closure shares ownership of the peer, so the reference given to `work` stays valid after the
// connection's handler is destroyed. The service and the loop are captured by reference and must
// outlive it.
void HelperXPCHandler::onMain(std::function<void(HelperService&, HelperPeer&)> work, SuccessReply reply) {
    // The posted work holds what it needs itself: the handler may be gone by the time it runs.
    requests_.post(peer_->uid, [&service = service_, peer = peer_, &connectionLoop = connectionLoop_,
                                work = std::move(work), reply = std::move(reply)] {
        std::optional<xpc::ErrorObject> error;
        try {
            work(service, *peer);
        } catch (const std::exception& failure) {
            error = errorObject(failure);
        }
        // Success is derived from the absence of an error, so the two reply arguments cannot
        // contradict each other.
        connectionLoop.post([reply, error] { reply(!error, error); });
    });
}

void HelperXPCHandler::acquireLease(std::string clientID, double ttl, std::string reason, SuccessReply reply) {
    onMain([clientID = std::move(clientID), ttl, reason = std::move(reason)](
               HelperService& service, HelperPeer& peer) { service.acquire(clientID, ttl, reason, &peer); },
           std::move(reply));
}

void HelperXPCHandler::renewLease(std::string clientID, double ttl, SuccessReply reply) {
    onMain([clientID = std::move(clientID), ttl](HelperService& service,
                                                 HelperPeer& peer) { service.renew(clientID, ttl, &peer); },
           std::move(reply));
}

void HelperXPCHandler::releaseLease(std::string clientID, bool forceSleepIfLidClosed, SuccessReply reply) {
    // Without word of an external display it counts as not connected, and both forms then run the
    // same code.
    releaseLease(std::move(clientID), forceSleepIfLidClosed, false, std::move(reply));
}

void HelperXPCHandler::releaseLease(std::string clientID, bool forceSleepIfLidClosed, bool externalDisplayConnected,
                                    SuccessReply reply) {
    onMain([clientID = std::move(clientID), forceSleepIfLidClosed, externalDisplayConnected](
               HelperService& service,
               HelperPeer& peer) { service.release(clientID, forceSleepIfLidClosed, externalDisplayConnected, &peer); },
           std::move(reply));
}

// The service gets no peer here, yet the request is still queued under the peer's uid. Either the
// data or the error is set when the reply is posted.
void HelperXPCHandler::status(DataReply reply) {
    requests_.post(peer_->uid, [&service = service_, &connectionLoop = connectionLoop_, reply = std::move(reply)] {
        std::optional<std::string> data;
        std::optional<xpc::ErrorObject> error;
        try {
            data = service.statusData();
        } catch (const std::exception& failure) {
            error = errorObject(failure);
        }
        connectionLoop.post([reply, data = std::move(data), error] { reply(data, error); });
    });
}

void HelperXPCHandler::setEmergencyFloor(std::int64_t percent, SuccessReply reply) {
    onMain([percent](HelperService& service, HelperPeer& peer) { service.setEmergencyFloor(percent, &peer); },
           std::move(reply));
}

void HelperXPCHandler::sleepNow(SuccessReply reply) {
    onMain([](HelperService& service, HelperPeer& peer) { service.sleepNow(&peer); }, std::move(reply));
}

} // namespace lumivale
