// One sd-bus connection to the system bus (or to a given address, for tests) that reconnects on
// the next call after it was lost, and bounds every method call by a short time-out so that the
// daemon's loop never waits long for a slow or hung service. What arrives besides the awaited reply
// is let go after each call: a reply that came after its call timed out would otherwise keep what
// it carries (a lock's descriptor) open for as long as the connection lives.
#pragma once

#include <systemd/sd-bus.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace lumivale {

struct SdBusDeleter {
    void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
using SdBusPtr = std::unique_ptr<sd_bus, SdBusDeleter>;

struct SdBusMessageDeleter {
    void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
using SdBusMessagePtr = std::unique_ptr<sd_bus_message, SdBusMessageDeleter>;

// An sd_bus_error that frees itself.
class SdBusError {
public:
    SdBusError() = default;
    SdBusError(const SdBusError&) = delete;
    SdBusError& operator=(const SdBusError&) = delete;
    ~SdBusError() { sd_bus_error_free(&error_); }
    sd_bus_error* get() { return &error_; }
    const sd_bus_error* get() const { return &error_; }

private:
    sd_bus_error error_{}; // all null: no error set
};

// Why a bus call did not succeed: the D-Bus error name when the peer or the bus answered with
// one, and the errno value of the local failure.
struct BusFailure {
    std::string errorName;
    std::string message;
    int errorNumber = 0;

    static BusFailure from(int negativeErrno, const sd_bus_error* error);
    // "org.freedesktop.DBus.Error.AccessDenied: Permission denied" or the errno text.
    std::string description() const;
};

struct BusMethod {
    const char* service;
    const char* path;
    const char* interface;
    const char* member;
};

// Opens a client connection: the system bus when `address` is absent.
SdBusPtr openBus(const std::optional<std::string>& address, std::chrono::microseconds callTimeout, BusFailure& failure);

class SystemBus {
public:
    SystemBus(std::optional<std::string> address, std::chrono::microseconds callTimeout);

    // The open connection, connecting first when there is none; null with `failure` filled in.
    sd_bus* connection(BusFailure& failure);

    // The reply, or null with `failure` filled in.
    template <class... Args>
    SdBusMessagePtr call(const BusMethod& method, BusFailure& failure, const char* types, Args... args) {
        sd_bus* bus = connection(failure);
        if (!bus) return nullptr;
        SdBusError error;
        sd_bus_message* reply = nullptr;
        int r = sd_bus_call_method(bus, method.service, method.path, method.interface, method.member, error.get(),
                                   &reply, types, args...);
        dropUnclaimed(bus);
        if (r < 0) {
            failure = BusFailure::from(r, error.get());
            return nullptr;
        }
        return SdBusMessagePtr{reply};
    }

    std::optional<bool> boolProperty(const BusMethod& property, BusFailure& failure);
    std::optional<std::string> stringProperty(const BusMethod& property, BusFailure& failure);

private:
    static void dropUnclaimed(sd_bus* bus);

    std::optional<std::string> address_;
    std::chrono::microseconds callTimeout_;
    SdBusPtr bus_;
};

} // namespace lumivale
