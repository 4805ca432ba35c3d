#include "LumivaleCore/LeaseBook.h"

#include "Platform/UnicodeText/UnicodeText.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace lumivale {

namespace {

bool inLeaseOrder(const Lease& a, const Lease& b) {
    return std::tie(a.expiresAt, a.clientID, a.owner) < std::tie(b.expiresAt, b.clientID, b.owner);
}

bool isClientIDByte(char byte) {
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
           byte == '.' || byte == '_' || byte == '-';
}

// A character that holds a control or a line or paragraph separator, so that a reason can never
// break a log line or the status across lines.
bool breaksLines(std::string_view character) {
    const auto scalars = unicode::scalars(character);
    return std::any_of(scalars.begin(), scalars.end(), [](char32_t scalar) {
        return unicode::isControl(scalar) || unicode::isLineOrParagraphSeparator(scalar);
    });
}

} // namespace

double LeaseBook::clampedTTL(double ttl) const {
    if (!std::isfinite(ttl) || ttl <= 0) throw LeaseError(LeaseError::invalidTTL);
    return std::min(ttl <= limits_.minTTL ? limits_.minTTL : ttl, limits_.maxTTL);
}

Lease LeaseBook::acquire(std::string_view clientID, std::int32_t owner, double ttl, std::string_view reason,
                         MonotonicInstant now, std::uint32_t user) {
    if (!isValidClientID(clientID, limits_.maxClientIDLength)) throw LeaseError(LeaseError::invalidClientID);
    const double lifetime = clampedTTL(ttl);
    std::string cleanReason = sanitizeReason(reason, limits_.maxReasonLength);

    Key key{std::string(clientID), owner};
    if (auto found = leases_.find(key); found != leases_.end() && found->second.lease.isLive(now)) {
        Lease& lease = found->second.lease;
        lease.reason = std::move(cleanReason);
        const MonotonicInstant asked = std::min(lease.acquiredAt + limits_.maxLeaseLifetime, now + lifetime);
        lease.expiresAt = std::max(lease.expiresAt, asked);
        return lease;
    }

    // The caller holds no live lease here, so every live lease belongs to another key.
    std::int64_t liveOthers = 0;
    bool userHolds = false;
    for (const auto& [_, entry] : leases_) {
        if (!entry.lease.isLive(now)) continue;
        ++liveOthers;
        userHolds = userHolds || entry.user == user;
    }
    if (liveOthers >= limits_.maxClients) throw LeaseError(LeaseError::tooManyClients);
    if (userHolds && liveOthers >= limits_.maxClients - limits_.keptForNewUsers)
        throw LeaseError(LeaseError::userShareTaken);

    Lease lease{
        .clientID = key.clientID,
        .owner = owner,
        .reason = std::move(cleanReason),
        .acquiredAt = now,
        .expiresAt = std::min(now + limits_.maxLeaseLifetime, now + lifetime),
    };
    leases_.insert_or_assign(std::move(key), Entry{lease, user}); // replaces an expired lease not yet purged
    return lease;
}

Lease LeaseBook::renew(std::string_view clientID, std::int32_t owner, double ttl, MonotonicInstant now) {
    const double lifetime = clampedTTL(ttl);
    const auto found = leases_.find(Key{std::string(clientID), owner});
    if (found == leases_.end()) throw LeaseError(LeaseError::unknownClient);
    if (!found->second.lease.isLive(now)) {
        leases_.erase(found);
        throw LeaseError(LeaseError::unknownClient);
    }
    Lease& lease = found->second.lease;
    lease.expiresAt = std::min(lease.acquiredAt + limits_.maxLeaseLifetime, now + lifetime);
    return lease;
}

std::optional<Lease> LeaseBook::release(std::string_view clientID, std::int32_t owner) {
    const auto found = leases_.find(Key{std::string(clientID), owner});
    if (found == leases_.end()) return std::nullopt;
    Lease lease = std::move(found->second.lease);
    leases_.erase(found);
    return lease;
}

std::vector<ExpiredLease> LeaseBook::expire(MonotonicInstant now) {
    std::vector<ExpiredLease> expired;
    for (auto entry = leases_.begin(); entry != leases_.end();) {
        if (entry->second.lease.isLive(now)) {
            ++entry;
            continue;
        }
        Lease& lease = entry->second.lease;
        expired.push_back(
            ExpiredLease{std::move(lease.clientID), lease.owner, std::move(lease.reason), lease.expiresAt});
        entry = leases_.erase(entry);
    }
    std::sort(expired.begin(), expired.end(), [](const ExpiredLease& a, const ExpiredLease& b) {
        return std::tie(a.expiredAt, a.clientID, a.owner) < std::tie(b.expiredAt, b.clientID, b.owner);
    });
    return expired;
}

std::vector<Lease> LeaseBook::releaseAll() {
    std::vector<Lease> all = leases();
    leases_.clear();
    return all;
}

bool LeaseBook::isHolding(MonotonicInstant now) const {
    return std::any_of(leases_.begin(), leases_.end(),
                       [now](const auto& entry) { return entry.second.lease.isLive(now); });
}

bool LeaseBook::isLive(std::string_view clientID, std::int32_t owner, MonotonicInstant now) const {
    const auto lease = leases_.find(Key{std::string(clientID), owner});
    return lease != leases_.end() && lease->second.lease.isLive(now);
}

std::vector<Lease> LeaseBook::leases() const {
    std::vector<Lease> all;
    all.reserve(leases_.size());
    for (const auto& entry : leases_) all.push_back(entry.second.lease);
    std::sort(all.begin(), all.end(), inLeaseOrder);
    return all;
}

std::optional<MonotonicInstant> LeaseBook::nextExpiry() const {
    std::optional<MonotonicInstant> earliest;
    for (const auto& [_, entry] : leases_)
        if (!earliest || entry.lease.expiresAt < *earliest) earliest = entry.lease.expiresAt;
    return earliest;
}

bool LeaseBook::isValidClientID(std::string_view clientID, std::int64_t maxLength) {
    // Every accepted character is ASCII, so bytes and characters count alike.
    return !clientID.empty() && static_cast<std::int64_t>(clientID.size()) <= maxLength &&
           std::all_of(clientID.begin(), clientID.end(), isClientIDByte);
}

std::string LeaseBook::sanitizeReason(std::string_view reason, std::int64_t maxBytes) {
    std::string result;
    if (maxBytes <= 0) return result;
    const auto limit = static_cast<std::size_t>(maxBytes);
    for (const std::string_view character : unicode::characters(reason)) {
        std::string piece;
        if (breaksLines(character)) {
            piece = " ";
        } else if (!unicode::isValidUTF8(character)) {
            // Stored reasons go into JSON replies and log lines, which need well-formed text.
            for (const char32_t scalar : unicode::scalars(character)) piece += unicode::utf8(scalar);
        } else {
            piece = character;
        }
        if (result.size() + piece.size() > limit) break;
        result += piece;
    }
    return result;
}

} // namespace lumivale
