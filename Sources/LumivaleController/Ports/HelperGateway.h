// The application's only road to the privileged helper. The identity of the lease (client ID
// "app", time-to-live 90 s) and any hint the helper needs at release (an external display) are
// the gateway's business, not the controller's.
//
// Every operation is called on the main thread, never two at a time, and its task completes on
// the main thread. A failure is thrown from the task as exactly one HelperError (code and optional
// message), never another exception type. Implementations are coroutines: arguments by value.
//
// Codes with a meaning of their own to the controller: connectionFailed (no helper answers),
// versionMismatch (incompatible protocol), leaseUnknown (the helper holds no lease for us),
// emergencyFloor (refused because of the helper's battery emergency); every other code is a
// failure of that one call.
#pragma once

#include "LumivaleController/Async/AsyncStream.h"
#include "LumivaleController/Async/Task.h"
#include "LumivaleXPC/HelperEventStream.h"
#include "LumivaleXPC/HelperStatus.h"

#include <cstdint>
#include <string>

namespace lumivale {

class HelperGateway {
public:
    virtual ~HelperGateway() = default;

    // Normal completion: the helper granted a lease that expires unless renewed within its
    // time-to-live. `reason` is shown by the helper; it sanitizes and bounds it itself.
    virtual async::Task<> acquireLease(std::string reason) = 0;
    // Normal completion: the lease was extended. leaseUnknown: the helper no longer knows it.
    virtual async::Task<> renewLease() = 0;
    // Normal completion: the lease was given back. The flag reaches the helper, which may then
    // put a machine with a closed lid to sleep once no lease is left.
    virtual async::Task<> releaseLease(bool forceSleepIfLidClosed) = 0;
    // Normal completion: the helper is installed, running and speaks a compatible protocol.
    virtual async::Task<HelperStatus> status() = 0;
    // Normal completion: the helper now uses this emergency floor.
    virtual async::Task<> setEmergencyFloor(std::int64_t percent) = 0;
    // One element per loss of the connection to the helper. Read once when the controller's loop
    // starts and consumed by one task on the main thread until it finishes.
    virtual async::AsyncStream<HelperClientEvent> events() = 0;
};

} // namespace lumivale
