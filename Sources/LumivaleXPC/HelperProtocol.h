// The contract between the application (or the command-line tool) and the privileged helper: the
// protocol version and the rule for which helpers a client talks to, and the eight requests the
// helper serves. Both programs compile this one declaration. The wire form of each request and
// reply is in HelperWire.h.
#pragma once

#include "LumivaleXPC/LumivaleXPCConstants.h"
#include "Platform/XPC/ErrorObject.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace lumivale {

// The version this build's helper reports, and the one a client names as its own.
inline constexpr std::int64_t lumivaleHelperProtocolVersion = 4;

namespace HelperProtocolCompatibility {

// The helper versions a client of this build talks to.
inline constexpr ClosedRange<std::int64_t> compatibleVersions{3, 4};

constexpr bool isCompatible(std::int64_t helperVersion) { return compatibleVersions.contains(helperVersion); }
// A version-3 helper does not take the external-display hint; a client releases with the older
// request there.
constexpr bool supportsExternalDisplayHint(std::int64_t helperVersion) { return helperVersion >= 4; }

} // namespace HelperProtocolCompatibility

// The helper's side of the contract. Every request ends with a reply callback that the receiver
// calls exactly once, from the event loop's thread. Success replies are (true, no error); failures
// are (false, the HelperError's error object) or (no data, the error object).
class LumivaleHelperProtocol {
public:
    using VersionReply = std::function<void(std::int64_t version)>;
    using SuccessReply = std::function<void(bool ok, std::optional<xpc::ErrorObject> error)>;
    using DataReply = std::function<void(std::optional<std::string> data, std::optional<xpc::ErrorObject> error)>;

    virtual ~LumivaleHelperProtocol() = default;

    // 1. Answered at once, without touching the helper's state.
    virtual void protocolVersion(VersionReply reply) = 0;
    // 2. Acquire or extend this client's lease for this peer process.
    virtual void acquireLease(std::string clientID, double ttl, std::string reason, SuccessReply reply) = 0;
    // 3. Renew a live lease; leaseUnknown when there is none, after which the client acquires again.
    virtual void renewLease(std::string clientID, double ttl, SuccessReply reply) = 0;
    // 4. Release, older form: as 5 with externalDisplayConnected false.
    virtual void releaseLease(std::string clientID, bool forceSleepIfLidClosed, SuccessReply reply) = 0;
    // 5. Release; forceSleepIfLidClosed asks for sleep when the lid is closed, which an external
    //    display suppresses on AC when closing the lid does not sleep. Releasing no lease is no error.
    virtual void releaseLease(std::string clientID, bool forceSleepIfLidClosed, bool externalDisplayConnected,
                              SuccessReply reply) = 0;
    // 6. The HelperStatus JSON.
    virtual void status(DataReply reply) = 0;
    // 7. The emergency floor, 3...20 percent; invalidArgument otherwise.
    virtual void setEmergencyFloor(std::int64_t percent, SuccessReply reply) = 0;
    // 8. Drop every lease and sleep at once. No caller in the application sends it.
    virtual void sleepNow(SuccessReply reply) = 0;
};

} // namespace lumivale
