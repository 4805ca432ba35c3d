/*
 * Sorts a failed bus call into a PowerManagementError kind and wraps it with a readable message.
 * The kind comes from two constant tables scanned in order, first by D-Bus error name and then by
 * errno, with a general failure as the fallback. To classify another error, add a row to the
 * matching table.
 */
#include "Platform/PowerManagement/BusErrorKinds.h"

#include "Platform/SystemError/ErrnoText.h"

#include <array>
#include <cerrno>
#include <string>

namespace lumivale {

namespace {

using Kind = PowerManagementError::Kind;

struct NamedErrorKind {
    std::string_view errorName;
    Kind kind;
};
constexpr std::array<NamedErrorKind, 11> namedErrorKinds{{
    {"org.freedesktop.DBus.Error.AccessDenied", Kind::notPrivileged},
    {"org.freedesktop.DBus.Error.InteractiveAuthorizationRequired", Kind::notPrivileged},
    {"org.freedesktop.DBus.Error.AuthFailed", Kind::notPrivileged},
    {"org.freedesktop.DBus.Error.ServiceUnknown", Kind::unavailable},
    {"org.freedesktop.DBus.Error.NameHasNoOwner", Kind::unavailable},
    {"org.freedesktop.DBus.Error.NoReply", Kind::unavailable},
    {"org.freedesktop.DBus.Error.Timeout", Kind::unavailable},
    {"org.freedesktop.DBus.Error.TimedOut", Kind::unavailable},
    {"org.freedesktop.DBus.Error.Disconnected", Kind::unavailable},
    {"org.freedesktop.DBus.Error.NoServer", Kind::unavailable},
    {"org.freedesktop.DBus.Error.UnknownObject", Kind::unavailable},
}};

struct ErrnoKind {
    int errorNumber;
    Kind kind;
};
// Local failures that carry no error name: the connection could not be made or was lost.
constexpr std::array<ErrnoKind, 9> errnoKinds{{
    {EACCES, Kind::notPrivileged},
    {EPERM, Kind::notPrivileged},
    {ENOENT, Kind::unavailable},
    {ECONNREFUSED, Kind::unavailable},
    {ECONNRESET, Kind::unavailable},
    {ENOTCONN, Kind::unavailable},
    {ETIMEDOUT, Kind::unavailable},
    {EHOSTDOWN, Kind::unavailable},
    {ENXIO, Kind::unavailable},
}};

} // namespace

// The name outranks the number: a failure named AccessDenied that also carries ETIMEDOUT is
// notPrivileged, because the name table returns first.
Kind powerManagementErrorKind(const BusFailure& failure) {
    for (const auto& entry : namedErrorKinds)
        if (failure.errorName == entry.errorName) return entry.kind;
    // Reached when no name matched, so a failure with an unlisted name can still be classified by
    // its errno.
    for (const auto& entry : errnoKinds)
        if (failure.errorNumber == entry.errorNumber) return entry.kind;
    // For example, EINVAL with an unlisted name ends here.
    return Kind::failed;
}

// The errno is passed on unchanged beside the kind, so a caller can still tell apart errors that
// share one.
PowerManagementError powerManagementError(std::string_view operation, const BusFailure& failure) {
    return PowerManagementError{powerManagementErrorKind(failure), failedTo("call", operation, failure.description()),
                                failure.errorNumber};
}

} // namespace lumivale
