// An in-process helper on a socket in a temporary folder: the real listener and protocol export
// in front of a scripted LumivaleHelperProtocol that records every request.
#pragma once

#include "LumivaleCore/ShortestDecimal.h"
#include "LumivaleXPC/HelperClient.h"
#include "LumivaleXPC/HelperProtocol.h"
#include "LumivaleXPC/HelperProtocolExport.h"
#include "LumivaleXPC/LumivaleCodeRequirement.h"
#include "Platform/CodeSigning/StaticPeerVerifier.h"
#include "Platform/CodeSigning/TrustedOwnerVerifier.h"
#include "Platform/XPC/XPCListener.h"
#include "Support/LoopThread.h"
#include "Support/TemporaryFolder.h"

#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace lumivale::testing {

// Runs on the fake helper's loop thread; the record is read from the test thread.
class ScriptedHelper final : public LumivaleHelperProtocol {
public:
    std::atomic<std::int64_t> version{4};
    std::atomic<bool> holdAcquire{false};
    std::vector<SuccessReply> heldAcquires;             // loop thread only
    std::optional<HelperError> renewRefusal;            // set before use
    std::function<void(const DataReply&)> statusAnswer; // set before use; default: a real status

    void protocolVersion(VersionReply reply) override {
        record("protocolVersion");
        reply(version);
    }
    void acquireLease(std::string clientID, double ttl, std::string reason, SuccessReply reply) override {
        if (holdAcquire) heldAcquires.push_back(reply);
        record("acquire " + clientID + " " + shortestDecimal(ttl) + " " + reason);
        if (!holdAcquire) reply(true, std::nullopt);
    }
    void renewLease(std::string clientID, double ttl, SuccessReply reply) override {
        record("renew " + clientID + " " + shortestDecimal(ttl));
        if (renewRefusal) reply(false, renewRefusal->errorObject());
        else reply(true, std::nullopt);
    }
    void releaseLease(std::string clientID, bool forceSleepIfLidClosed, SuccessReply reply) override {
        record("release " + clientID + " " + flag(forceSleepIfLidClosed));
        reply(true, std::nullopt);
    }
    void releaseLease(std::string clientID, bool forceSleepIfLidClosed, bool externalDisplayConnected,
                      SuccessReply reply) override {
        record("release " + clientID + " " + flag(forceSleepIfLidClosed) +
               " display=" + flag(externalDisplayConnected));
        reply(true, std::nullopt);
    }
    void status(DataReply reply) override {
        record("status");
        if (statusAnswer) {
            statusAnswer(reply);
            return;
        }
        HelperStatus status;
        status.helperVersion = "1.0.0";
        status.protocolVersion = version;
        status.emergencyFloorPercent = 8;
        reply(status.encoded(), std::nullopt);
    }
    void setEmergencyFloor(std::int64_t percent, SuccessReply reply) override {
        record("floor " + std::to_string(percent));
        reply(true, std::nullopt);
    }
    void sleepNow(SuccessReply reply) override {
        record("sleepNow");
        reply(true, std::nullopt);
    }

    std::vector<std::string> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    // Waits until at least `count` requests have arrived.
    void waitForCalls(std::size_t count) const {
        std::unique_lock lock(mutex_);
        if (!arrived_.wait_for(lock, std::chrono::seconds(10), [&] { return calls_.size() >= count; }))
            throw std::runtime_error("the helper did not receive the requests");
    }

private:
    static std::string flag(bool value) { return value ? "true" : "false"; }
    void record(std::string call) {
        {
            std::lock_guard lock(mutex_);
            calls_.push_back(std::move(call));
        }
        arrived_.notify_all();
    }

    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    std::vector<std::string> calls_;
};

class FakeHelper {
public:
    explicit FakeHelper(
        std::shared_ptr<const codesign::PeerVerifier> verifier =
            std::make_shared<codesign::StaticPeerVerifier>(codesign::StaticPeerVerifier::acceptingAll()))
        : listener_(std::make_unique<xpc::XPCListener>(server_.loop(), socketPath, std::move(verifier))) {
        listener_->setDelegate([this](const std::shared_ptr<xpc::XPCServerConnection>& connection) {
            connection->setCodeSigningRequirement(
                LumivaleCodeRequirement::clientRequirement(true, LumivaleCodeRequirement::teamID()));
            connection->setExportedObject(std::make_shared<HelperProtocolExport>(helper));
            connections_.push_back(connection);
            ++accepted_;
            connection->resume();
            return true;
        });
        server_.run([this] { listener_->resume(); });
    }
    ~FakeHelper() {
        server_.stop();
        listener_.reset();
    }

    // Connections that reached the listener (refused ones included).
    int connectionAttempts() const { return accepted_; }
    // Ends every connection from the helper's side, as if it had crashed.
    void dropConnections() {
        server_.run([this] {
            for (const auto& connection : connections_) connection->invalidate();
        });
    }
    template <class F> auto onHelperThread(F work) { return server_.run(std::move(work)); }

    TemporaryFolder folder;
    std::filesystem::path socketPath = folder / "helper.sock";
    std::shared_ptr<ScriptedHelper> helper = std::make_shared<ScriptedHelper>();

private:
    LoopThread server_;
    std::unique_ptr<xpc::XPCListener> listener_;
    std::vector<std::shared_ptr<xpc::XPCServerConnection>> connections_; // helper thread only
    std::atomic<int> accepted_{0};
};

// A client of `socketPath` that trusts a helper running as this user.
inline std::unique_ptr<HelperClient> makeClient(const std::filesystem::path& socketPath,
                                                std::shared_ptr<timers::TimerService> timers = nullptr,
                                                std::shared_ptr<const codesign::PeerVerifier> verifier = nullptr) {
    HelperClient::Environment environment;
    environment.socketPath = socketPath;
    environment.peerVerifier = verifier ? verifier : std::make_shared<codesign::TrustedOwnerVerifier>(::geteuid());
    environment.timers = std::move(timers);
    return std::make_unique<HelperClient>(5.0, false, "org.lumivale.Lumivale.helper", environment);
}

// Starts an operation and waits for its one completion.
template <class T, class Start> HelperResult<T> outcome(Start start) {
    auto delivered = std::make_shared<Delivery<HelperResult<T>>>();
    start([delivered](HelperResult<T> result) { delivered->deliver(std::move(result)); });
    return delivered->wait();
}

} // namespace lumivale::testing
