// The helper's record of who wants the machine awake. Every lease is keyed by the client ID the
// client chose together with the process ID of the connected peer, so two processes using the same
// client ID hold separate leases and neither can renew or release the other's. The book validates
// and limits requests, cleans reasons, caps every lease at a fixed lifetime from its first
// acquisition and lists leases in one stable order: by expiry, then client ID, then owner. Every
// lease also records the user of the peer that took it, so that no user can take the slots that
// other users need.
#pragma once

#include "LumivaleCore/ExpiredLease.h"
#include "LumivaleCore/Lease.h"
#include "LumivaleCore/LeaseError.h"
#include "LumivaleCore/MonotonicInstant.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumivale {

class LeaseBook {
public:
    // The member initializers are the daemon's limits; `Limits{}` (or `Limits::defaults()`) gives them.
    struct Limits {
        double maxTTL = 180;                 // seconds
        double minTTL = 5;                   // seconds
        std::int64_t maxClients = 16;        // live leases at most
        std::int64_t maxClientIDLength = 64; // characters
        std::int64_t maxReasonLength = 200;  // UTF-8 bytes
        double maxLeaseLifetime = 86400;     // seconds from the first acquisition
        // Once maxClients - keptForNewUsers leases are live, the last slots go only to users that hold
        // no live lease, one each: a user alone keeps 12, and however many leases others hold, a user
        // holding none gets one until four such newcomers have taken the last slots.
        std::int64_t keptForNewUsers = 4;

        static constexpr Limits defaults() { return {}; }
        friend bool operator==(const Limits&, const Limits&) = default;
    };

    explicit LeaseBook(Limits limits = Limits::defaults()) : limits_(limits) {}

    const Limits& limits() const { return limits_; }

    // Creates a lease, or extends the caller's live one (never shortening it, replacing its reason).
    // Returns the lease as stored. Throws LeaseError (invalidClientID, invalidTTL, then
    // tooManyClients when every slot is live or userShareTaken when `user` holds a live lease and
    // only the slots kept for new users are left) and then leaves the book unchanged. `user` is the
    // peer's uid; an extension keeps the user the lease was created for.
    Lease acquire(std::string_view clientID, std::int32_t owner, double ttl, std::string_view reason,
                  MonotonicInstant now, std::uint32_t user = 0);

    // Re-times the caller's live lease to `now + ttl` within its lifetime cap; a shorter ttl
    // shortens it. Throws LeaseError: invalidTTL (checked first), unknownClient when there is no
    // lease or it has expired; an expired lease is removed before that error is thrown.
    Lease renew(std::string_view clientID, std::int32_t owner, double ttl, MonotonicInstant now);

    // Removes the lease under the key, live or not. Nothing when there is none.
    std::optional<Lease> release(std::string_view clientID, std::int32_t owner);

    // Removes and returns every lease whose expiry is at or before `now`, in lease order.
    std::vector<ExpiredLease> expire(MonotonicInstant now);

    // Removes and returns every lease, expired ones not yet purged included, in lease order.
    std::vector<Lease> releaseAll();

    bool isHolding(MonotonicInstant now) const;
    // Whether the book holds a lease of this client and owner that is live at `now`.
    bool isLive(std::string_view clientID, std::int32_t owner, MonotonicInstant now) const;

    // Every lease in the book, expired ones not yet purged included, in lease order.
    std::vector<Lease> leases() const;

    // The earliest expiry of any lease in the book.
    std::optional<MonotonicInstant> nextExpiry() const;

    // Not empty, at most `maxLength` characters, each an ASCII letter or digit, ".", "_" or "-".
    static bool isValidClientID(std::string_view clientID, std::int64_t maxLength);

    // The longest prefix of whole user-perceived characters within `maxBytes` UTF-8 bytes, a
    // character holding a control, line-separator or paragraph-separator scalar replaced as a whole
    // by one space, and ill-formed UTF-8 by U+FFFD. Never splits a character; nothing is trimmed.
    static std::string sanitizeReason(std::string_view reason, std::int64_t maxBytes);

    friend bool operator==(const LeaseBook&, const LeaseBook&) = default;

private:
    struct Key {
        std::string clientID;
        std::int32_t owner;
        friend auto operator<=>(const Key&, const Key&) = default;
    };

    struct Entry {
        Lease lease;
        std::uint32_t user;
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    // Clamped into minTTL...maxTTL; throws invalidTTL for zero, negative or non-finite values.
    double clampedTTL(double ttl) const;

    Limits limits_;
    std::map<Key, Entry> leases_;
};

} // namespace lumivale
