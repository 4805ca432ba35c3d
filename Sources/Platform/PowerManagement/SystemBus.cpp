/*
 * Opens sd-bus connections and reads properties over them, reporting failures through a BusFailure
 * instead of exceptions. Each property read asks for the connection, which is opened on first use
 * and replaced once it is no longer open. It then makes a blocking call, clears out other queued
 * messages and converts the result. Because connecting is lazy, a service or bus that comes back
 * later is reached by a later call without any reset.
 */
#include "Platform/PowerManagement/SystemBus.h"
#include "Platform/SystemError/ErrnoText.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace lumivale {

BusFailure BusFailure::from(int negativeErrno, const sd_bus_error* error) {
    BusFailure failure;
    // sd-bus returns errors as negative errno values; the number is stored as positive whichever
    // sign comes in.
    failure.errorNumber = negativeErrno < 0 ? -negativeErrno : negativeErrno;
    if (error && sd_bus_error_is_set(error)) {
        failure.errorName = error->name ? error->name : "";
        failure.message = error->message ? error->message : "";
    }
    // The peer's own message wins; the errno text only fills in when there is none.
    if (failure.message.empty() && failure.errorNumber != 0) failure.message = errnoText(failure.errorNumber);
    return failure;
}

std::string BusFailure::description() const {
    if (errorName.empty()) return message;
    return message.empty() ? errorName : errorName + ": " + message;
}

SdBusPtr openBus(const std::optional<std::string>& address, std::chrono::microseconds callTimeout,
                 BusFailure& failure) {
    sd_bus* raw = nullptr;
    int r = 0;
    if (address) {
        r = sd_bus_new(&raw);
        // Owns the connection from here on, so a failing step below frees it. Each step runs only
        // if the last one succeeded, which leaves the first error in r.
        SdBusPtr bus{raw};
        if (r >= 0) r = sd_bus_set_address(raw, address->c_str());
        // Marks the peer as a message bus, so that starting the connection also registers this
        // client with it.
        if (r >= 0) r = sd_bus_set_bus_client(raw, 1);
        if (r >= 0) r = sd_bus_start(raw);
        if (r < 0) {
            failure = BusFailure::from(r, nullptr);
            // Replaces the bare errno text with one that names the address; the error number set
            // above is kept.
            failure.message = failedTo("connect to", *address, -r);
            return nullptr;
        }
        // Given up here so that the shared code below can own either kind of connection.
        raw = bus.release();
    } else {
        r = sd_bus_open_system(&raw);
        if (r < 0) {
            failure = BusFailure::from(r, nullptr);
            failure.message = failedTo("connect to", "the system bus", -r);
            return nullptr;
        }
    }
    SdBusPtr bus{raw};
    r = sd_bus_set_method_call_timeout(raw, static_cast<std::uint64_t>(callTimeout.count()));
    if (r < 0) {
        failure = BusFailure::from(r, nullptr);
        failure.message = failedTo("set", "the bus call time-out", -r);
        return nullptr;
    }
    return bus;
}

SystemBus::SystemBus(std::optional<std::string> address, std::chrono::microseconds callTimeout)
    : address_(std::move(address)), callTimeout_(callTimeout) {}

sd_bus* SystemBus::connection(BusFailure& failure) {
    if (bus_ && sd_bus_is_open(bus_.get()) > 0) return bus_.get();
    // Replacing the pointer closes the old connection, so a raw pointer from an earlier call must
    // not be kept across calls. After a failure it is null, and the next call tries again.
    bus_ = openBus(address_, callTimeout_, failure);
    return bus_.get();
}

void SystemBus::dropUnclaimed(sd_bus* bus) {
    // Nothing is registered on this connection: processing only lets each queued message go.
    while (sd_bus_process(bus, nullptr) > 0) {
    }
}

std::optional<bool> SystemBus::boolProperty(const BusMethod& property, BusFailure& failure) {
    sd_bus* bus = connection(failure);
    if (!bus) return std::nullopt;
    SdBusError error;
    // sd-bus stores a D-Bus boolean as an int, so passing the address of a C++ bool would let it
    // write past the variable.
    int value = 0;
    int r = sd_bus_get_property_trivial(bus, property.service, property.path, property.interface, property.member,
                                        error.get(), 'b', &value);
    // Done before the result is checked, so queued messages are also cleared after a failed or
    // timed-out call.
    dropUnclaimed(bus);
    if (r < 0) {
        failure = BusFailure::from(r, error.get());
        return std::nullopt;
    }
    return value != 0;
}

std::optional<std::string> SystemBus::stringProperty(const BusMethod& property, BusFailure& failure) {
    sd_bus* bus = connection(failure);
    if (!bus) return std::nullopt;
    SdBusError error;
    char* raw = nullptr;
    int r = sd_bus_get_property_string(bus, property.service, property.path, property.interface, property.member,
                                       error.get(), &raw);
    dropUnclaimed(bus);
    if (r < 0) {
        failure = BusFailure::from(r, error.get());
        return std::nullopt;
    }
    // The string was allocated for the caller, so it is copied and then released with free.
    std::string value{raw ? raw : ""};
    std::free(raw);
    return value;
}

} // namespace lumivale
