#include "LumivaleXPC/HelperClient.h"

#include "LumivaleCore/ShortestDecimal.h"
#include "LumivaleXPC/HelperProtocol.h"
#include "LumivaleXPC/HelperWire.h"
#include "LumivaleXPC/LumivaleCodeRequirement.h"
#include "LumivaleXPC/LumivaleXPCConstants.h"
#include "Platform/CodeSigning/TrustedOwnerVerifier.h"
#include "Platform/Timers/PollEventLoop.h"
#include "Platform/Timers/ScheduledTimer.h"
#include "Platform/XPC/MachServicePath.h"
#include "Platform/XPC/XPCConnection.h"
#include "Platform/XPC/XPCMessage.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>

namespace lumivale {

namespace {

HelperError invalidReply(const std::exception& error) {
    return HelperError(xpc::ErrorObject{std::string(xpc::platformErrorDomain), xpc::replyInvalid,
                                        std::string("Invalid reply from the helper: ") + error.what()});
}

HelperResult<std::int64_t> judgeVersion(const json::Value& reply) {
    try {
        return HelperWire::decodeVersionReply(reply);
    } catch (const json::DecodingError& error) {
        return invalidReply(error);
    }
}

HelperResult<void> judgeSuccess(const json::Value& reply) {
    HelperWire::SuccessReply decoded;
    try {
        decoded = HelperWire::decodeSuccessReply(reply);
    } catch (const json::DecodingError& error) {
        return invalidReply(error);
    }
    if (auto failure = HelperError::judge(decoded.ok, decoded.error)) return std::move(*failure);
    return {};
}

// The part of the time-out spent connecting again while the helper's queue of connections is full.
constexpr double connectPatienceShare = 0.8;

HelperError shutDown() { return HelperError(HelperErrorCode::connectionFailed, "The helper client was shut down"); }

HelperResult<HelperStatus> judgeStatus(const json::Value& reply) {
    HelperWire::DataReply decoded;
    try {
        decoded = HelperWire::decodeDataReply(reply);
    } catch (const json::DecodingError& error) {
        return invalidReply(error);
    }
    if (decoded.error) return HelperError(*decoded.error);
    if (!decoded.data) return HelperError(HelperErrorCode::internalError, "Empty status reply");
    try {
        return HelperStatus::decode(*decoded.data);
    } catch (const HelperError& error) {
        return error;
    }
}

} // namespace

// Everything here runs on the client's I/O thread.
struct HelperClient::Context {
    // One request waiting for its outcome. Taking it out of `inFlight` is what makes the first of
    // reply, error and time-out the only one that completes it.
    struct InFlight {
        timers::ScheduledTimer timer;
        std::weak_ptr<xpc::XPCConnection> connection;
        xpc::XPCConnection::RequestID request = 0;
        std::function<void(const json::Value&)> onReply;
        std::function<void(const HelperError&)> onError;
    };

    double timeout;
    bool devBuild;
    std::filesystem::path socketPath;
    std::shared_ptr<const codesign::PeerVerifier> verifier;
    std::shared_ptr<timers::TimerService> injectedTimers; // kept while the client lives
    timers::TimerService* timers = nullptr;               // the injected ones, or the loop's own
    timers::EventLoop* loop = nullptr;
    std::shared_ptr<HelperEventStream> events;
    // Every handler the loop or the connection may call later holds the context weakly: on a given
    // loop they can still come after the client is gone.
    std::weak_ptr<Context> self;

    std::shared_ptr<xpc::XPCConnection> connection;
    std::uint64_t connectionGeneration = 0;
    std::optional<std::uint64_t> versionCheckedGeneration;
    std::optional<std::int64_t> helperVersion;
    std::map<std::uint64_t, InFlight> inFlight;
    std::uint64_t nextCall = 1;

    xpc::XPCConnection& connect() {
        if (connection) return *connection;
        auto made = xpc::XPCConnection::create(*loop, socketPath, verifier);
        made->setCodeSigningRequirement(
            LumivaleCodeRequirement::helperRequirement(devBuild, LumivaleCodeRequirement::teamID()));
        // A helper whose queue of connections is full for a moment is tried again, for most of the
        // time-out: what is left brings back the failed connect before the request's time-out.
        made->setConnectPatience(connectPatienceShare * timeout, timers);
        const std::uint64_t generation = ++connectionGeneration;
        made->setInterruptionHandler([weak = self, generation] {
            if (const auto context = weak.lock()) context->connectionLost(generation, Event::interrupted);
        });
        made->setInvalidationHandler([weak = self, generation] {
            if (const auto context = weak.lock()) context->connectionLost(generation, Event::invalidated);
        });
        // Stored before resume(): a failed connect reports its loss later, and must find itself current.
        connection = made;
        made->resume();
        return *made;
    }

    void connectionLost(std::uint64_t generation, Event event) {
        // A replaced connection, or one already lost or dropped by invalidate(): nothing to report.
        if (generation != connectionGeneration || !connection) return;
        const auto lost = std::move(connection);
        connection = nullptr;
        versionCheckedGeneration.reset();
        helperVersion.reset();
        events->yield(event);
        // An interrupted connection is never reused; the next request connects afresh.
        if (event == Event::interrupted) lost->invalidate();
    }

    void invalidate() {
        if (!connection) return;
        const auto dropped = std::move(connection);
        connection = nullptr;
        dropped->invalidate(); // its invalidation handler finds no current connection: no event
    }

    template <class T>
    void call(HelperMethod method, const json::Value& args, HelperResult<T> (*judge)(const json::Value&),
              Completion<T> completion) {
        xpc::XPCConnection& current = connect();
        const std::uint64_t callID = nextCall++;
        InFlight entry;
        entry.connection = connection;
        entry.onReply = [judge, completion](const json::Value& reply) { completion(judge(reply)); };
        entry.onError = [completion](const HelperError& error) { completion(error); };
        // The time-out is armed before the request goes out and is never re-armed. It may fire on
        // another thread (a shared timer service), so it only posts the time-out to the loop.
        entry.timer = timers::ScheduledTimer(*timers, timeout, [weak = self, callID] {
            const auto context = weak.lock();
            if (!context) return;
            context->loop->post([weak, callID] {
                if (const auto alive = weak.lock()) alive->timedOut(callID);
            });
        });
        inFlight.emplace(callID, std::move(entry));
        try {
            const auto request = current.send(
                HelperWire::selector(method), args,
                [weak = self, callID](const json::Value& reply) {
                    if (const auto context = weak.lock())
                        if (auto done = context->take(callID)) done->onReply(reply);
                },
                [weak = self, callID](const xpc::ErrorObject& error) {
                    if (const auto context = weak.lock())
                        if (auto done = context->take(callID)) done->onError(HelperError(error));
                });
            if (const auto waiting = inFlight.find(callID); waiting != inFlight.end())
                waiting->second.request = request;
        } catch (const std::exception& error) { // json::EncodingError, xpc::MessageSizeError: nothing was sent
            if (auto done = take(callID))
                done->onError(HelperError(HelperErrorCode::invalidArgument, std::string(error.what())));
        }
    }

    std::optional<InFlight> take(std::uint64_t callID) {
        const auto entry = inFlight.find(callID);
        if (entry == inFlight.end()) return std::nullopt;
        InFlight taken = std::move(entry->second);
        inFlight.erase(entry);
        taken.timer.cancel();
        return taken;
    }

    void timedOut(std::uint64_t callID) {
        auto done = take(callID);
        if (!done) return;
        // A time-out leaves the connection as it is; only the late reply is dropped.
        if (const auto sentOn = done->connection.lock()) sentOn->abandon(done->request);
        done->onError(HelperError(HelperErrorCode::timeout, "No reply within " + shortestDecimal(timeout) + " s"));
    }

    void checkVersion(Completion<std::int64_t> next) {
        connect();
        const std::uint64_t generation = connectionGeneration;
        if (versionCheckedGeneration == generation && helperVersion) {
            next(*helperVersion);
            return;
        }
        call<std::int64_t>(HelperMethod::protocolVersion, HelperWire::noArgs(), judgeVersion,
                           [this, generation, next](HelperResult<std::int64_t> result) {
                               if (!result.ok()) {
                                   next(std::move(result));
                                   return;
                               }
                               const std::int64_t version = result.value();
                               if (!HelperProtocolCompatibility::isCompatible(version)) {
                                   // Nothing is recorded, so every request asks again.
                                   next(HelperError(HelperErrorCode::versionMismatch,
                                                    "Helper protocol " + std::to_string(version) + ", client " +
                                                        std::to_string(lumivaleHelperProtocolVersion)));
                                   return;
                               }
                               if (connectionGeneration == generation) {
                                   versionCheckedGeneration = generation;
                                   helperVersion = version;
                               }
                               next(version);
                           });
    }

    // The version check, then `send` with the checked version.
    void afterVersionCheck(std::function<void(std::int64_t version)> send, Completion<void> completion) {
        checkVersion([send = std::move(send), completion = std::move(completion)](HelperResult<std::int64_t> version) {
            if (!version.ok()) {
                completion(version.error());
                return;
            }
            send(version.value());
        });
    }

    void checkedSuccessCall(HelperMethod method, json::Value args, Completion<void> completion) {
        afterVersionCheck([this, method, args = std::move(args),
                           completion](std::int64_t) { call<void>(method, args, judgeSuccess, completion); },
                          completion);
    }

    void shutdown() {
        auto open = std::move(inFlight);
        inFlight.clear();
        for (auto& [callID, entry] : open) {
            entry.timer.cancel();
            entry.onError(shutDown());
        }
        events->finish();
        connection = nullptr; // let go without invalidating: no event
    }
};

HelperClient::HelperClient(double timeout, bool devBuild, std::string machServiceName, Environment environment)
    : timeout_(timeout), devBuild_(devBuild), machServiceName_(std::move(machServiceName)),
      events_(std::make_shared<HelperEventStream>()),
      ownLoop_(environment.loop ? nullptr : std::make_shared<timers::PollEventLoop>()),
      loop_(environment.loop ? &environment.loop->get() : ownLoop_.get()), context_(std::make_shared<Context>()) {
    Context& context = *context_;
    context.self = context_;
    context.timeout = timeout_;
    context.devBuild = devBuild_;
    context.socketPath =
        environment.socketPath ? *environment.socketPath : xpc::machServiceSocketPath(machServiceName_);
    context.verifier =
        environment.peerVerifier ? environment.peerVerifier : std::make_shared<codesign::TrustedOwnerVerifier>(0);
    context.injectedTimers = environment.timers;
    context.timers = environment.timers ? environment.timers.get() : loop_;
    context.loop = loop_;
    context.events = events_;
    if (!ownLoop_) return;
    thread_ = std::thread([loop = ownLoop_] {
        try {
            loop->run();
        } catch (const std::exception& error) {
            // Every request would wait forever; stopping loudly is the only honest outcome.
            std::fprintf(stderr, "Helper client event loop failed: %s\n", error.what());
            std::abort();
        }
    });
}

HelperClient::~HelperClient() {
    if (ownLoop_) {
        ownLoop_->post([context = context_.get(), loop = ownLoop_.get()] {
            context->shutdown();
            loop->stop();
        });
        thread_.join();
    } else {
        // On the loop's thread: what is still posted finds the context gone.
        context_->shutdown();
    }
    context_.reset();
    events_->finish();
}

template <class T, class Work> void HelperClient::onContext(Completion<T> completion, Work work) {
    loop_->post([weak = std::weak_ptr<Context>(context_), completion = std::move(completion), work = std::move(work)] {
        const auto alive = weak.lock();
        if (!alive) return completion(shutDown());
        work(alive.get(), completion);
    });
}

void HelperClient::protocolVersion(Completion<std::int64_t> answer) {
    onContext(std::move(answer), [](Context* context, const Completion<std::int64_t>& completion) {
        context->call<std::int64_t>(HelperMethod::protocolVersion, HelperWire::noArgs(), judgeVersion, completion);
    });
}

void HelperClient::acquireLease(std::string clientID, double ttl, std::string reason, Completion<void> answer) {
    onContext(std::move(answer), [clientID = std::move(clientID), ttl,
                                  reason = std::move(reason)](Context* context, const Completion<void>& completion) {
        json::Value args;
        try {
            args = HelperWire::acquireLeaseArgs(clientID, ttl, reason);
        } catch (const json::EncodingError& error) {
            completion(HelperError(HelperErrorCode::invalidArgument, std::string(error.what())));
            return;
        }
        context->checkedSuccessCall(HelperMethod::acquireLease, std::move(args), completion);
    });
}

void HelperClient::renewLease(std::string clientID, double ttl, Completion<void> answer) {
    onContext(std::move(answer),
              [clientID = std::move(clientID), ttl](Context* context, const Completion<void>& completion) {
                  json::Value args;
                  try {
                      args = HelperWire::renewLeaseArgs(clientID, ttl);
                  } catch (const json::EncodingError& error) {
                      completion(HelperError(HelperErrorCode::invalidArgument, std::string(error.what())));
                      return;
                  }
                  context->checkedSuccessCall(HelperMethod::renewLease, std::move(args), completion);
              });
}

void HelperClient::releaseLease(std::string clientID, bool forceSleepIfLidClosed, bool externalDisplayConnected,
                                Completion<void> answer) {
    onContext(std::move(answer), [clientID = std::move(clientID), forceSleepIfLidClosed,
                                  externalDisplayConnected](Context* context, const Completion<void>& completion) {
        context->afterVersionCheck(
            [context, clientID, forceSleepIfLidClosed, externalDisplayConnected, completion](std::int64_t version) {
                if (HelperProtocolCompatibility::supportsExternalDisplayHint(version))
                    context->call<void>(
                        HelperMethod::releaseLeaseWithDisplayHint,
                        HelperWire::releaseLeaseArgs(clientID, forceSleepIfLidClosed, externalDisplayConnected),
                        judgeSuccess, completion);
                else
                    context->call<void>(HelperMethod::releaseLease,
                                        HelperWire::releaseLeaseArgs(clientID, forceSleepIfLidClosed), judgeSuccess,
                                        completion);
            },
            completion);
    });
}

void HelperClient::status(Completion<HelperStatus> answer) {
    onContext(std::move(answer), [](Context* context, const Completion<HelperStatus>& completion) {
        context->checkVersion([context, completion](HelperResult<std::int64_t> version) {
            if (!version.ok()) {
                completion(version.error());
                return;
            }
            context->call<HelperStatus>(HelperMethod::status, HelperWire::noArgs(), judgeStatus, completion);
        });
    });
}

void HelperClient::setEmergencyFloor(std::int64_t percent, Completion<void> answer) {
    onContext(std::move(answer), [percent](Context* context, const Completion<void>& completion) {
        constexpr auto range = LumivaleXPCConstants::emergencyFloorRange;
        if (!range.contains(percent)) {
            completion(HelperError(HelperErrorCode::invalidArgument,
                                   "Emergency floor " + std::to_string(percent) + " outside " + range.description()));
            return;
        }
        context->checkedSuccessCall(HelperMethod::setEmergencyFloor, HelperWire::setEmergencyFloorArgs(percent),
                                    completion);
    });
}

void HelperClient::sleepNow(Completion<void> answer) {
    onContext(std::move(answer), [](Context* context, const Completion<void>& completion) {
        context->checkedSuccessCall(HelperMethod::sleepNow, HelperWire::noArgs(), completion);
    });
}

void HelperClient::invalidate() {
    loop_->post([weak = std::weak_ptr<Context>(context_)] {
        if (const auto alive = weak.lock()) alive->invalidate();
    });
}

} // namespace lumivale
