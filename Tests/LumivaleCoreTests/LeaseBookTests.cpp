#include "LumivaleCore/ExpiredLeaseCoding.h"
#include "LumivaleCore/LeaseBook.h"
#include "LumivaleCore/LeaseCoding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace lumivale {
namespace {

MonotonicInstant at(double seconds) { return MonotonicInstant{seconds}; }

// The error a call throws, or nothing when it succeeds.
template <class Call> std::optional<LeaseError::Code> leaseErrorOf(Call&& call) {
    try {
        call();
    } catch (const LeaseError& error) {
        return error.code();
    }
    return std::nullopt;
}

std::vector<std::string> clientIDs(const std::vector<Lease>& leases) {
    std::vector<std::string> ids;
    for (const auto& lease : leases) ids.push_back(lease.clientID + "@" + std::to_string(lease.owner));
    return ids;
}

TEST(LeaseBook, ValidatesClientIDs) {
    struct Case {
        std::string clientID;
        bool valid;
    };
    const Case cases[] = {
        {std::string(64, 'a'), true},
        {"Az09._-", true},
        {"org.lumivale.app-1_2", true},
        {std::string(65, 'a'), false},
        {"", false},
        {"with space", false},
        {"caf\u00e9", false},
        {"a/b", false},
        {"a:b", false},
        {std::string("a\0b", 3), false},
    };
    for (const auto& c : cases) EXPECT_EQ(LeaseBook::isValidClientID(c.clientID, 64), c.valid) << c.clientID;
    // The book applies the rule before anything else.
    EXPECT_EQ(leaseErrorOf([] { LeaseBook().acquire("caf\u00e9", 1, 30, "", at(0)); }), LeaseError::invalidClientID);
}

TEST(LeaseBook, ClampsTheTimeToLiveAndRefusesInvalidOnes) {
    struct Case {
        double ttl;
        double lifetime;
    };
    for (const auto& c : std::vector<Case>{{1, 5}, {5, 5}, {5.5, 5.5}, {90, 90}, {180, 180}, {500, 180}, {1e-9, 5}}) {
        LeaseBook book;
        EXPECT_EQ(book.acquire("app", 1, c.ttl, "", at(100)).expiresAt, at(100 + c.lifetime)) << c.ttl;
    }
    const double invalid[] = {0, -1, std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                              std::nan("")};
    for (const double ttl : invalid) {
        LeaseBook book;
        EXPECT_EQ(leaseErrorOf([&] { book.acquire("app", 1, ttl, "", at(0)); }), LeaseError::invalidTTL) << ttl;
        EXPECT_EQ(book, LeaseBook());
    }
}

TEST(LeaseBook, CleansReasonsByWholeCharacters) {
    struct Case {
        const char* name;
        std::string reason;
        std::int64_t maxBytes;
        std::string expected;
    };
    const std::string e301 = "e\u0301"; // e with a combining acute accent: one character of 3 bytes
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467"; // one character of 18 bytes
    const Case cases[] = {
        {"line feed", "a\nb", 200, "a b"},
        {"CR-LF is one character", "a\r\nb", 200, "a b"},
        {"tab and NUL", std::string("a\tb\0c", 5), 200, "a b c"},
        {"line and paragraph separators", "a\u2028b\u2029c", 200, "a b c"},
        {"next line (C1 control)", "a\u0085b", 200, "a b"},
        {"nothing trimmed", "  padded  ", 200, "  padded  "},
        {"empty", "", 200, ""},
        {"cut to the byte limit", std::string(300, 'x'), 200, std::string(200, 'x')},
        {"two-byte character that does not fit", std::string(199, 'x') + "\u00e9", 200, std::string(199, 'x')},
        {"two-byte character that fits", std::string(198, 'x') + "\u00e9", 200, std::string(198, 'x') + "\u00e9"},
        {"combining sequence kept whole", "ab" + e301, 4, "ab"},
        {"combining sequence fits", "ab" + e301, 5, "ab" + e301},
        {"emoji sequence kept whole", "a" + family, 18, "a"},
        {"the walk stops at the first misfit", "abc\u00e9d", 4, "abc"},
        {"ill-formed UTF-8 becomes U+FFFD",
         "a\xff"
         "b",
         200,
         "a\uFFFD"
         "b"},
        {"zero bytes", "abc", 0, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(LeaseBook::sanitizeReason(c.reason, c.maxBytes), c.expected) << c.name;

    LeaseBook book;
    EXPECT_EQ(book.acquire("app", 1, 30, "build\nrunning", at(0)).reason, "build running");
}

TEST(LeaseBook, RefusesClientsBeyondTheLimitButNotTheirOwnRenewal) {
    LeaseBook book;
    // One user each, so that only the overall limit speaks.
    for (std::uint32_t i = 0; i < 16; ++i)
        book.acquire("client" + std::to_string(i), 100, i == 0 ? 10 : 60, "", at(0), 1000 + i);
    const LeaseBook full = book;
    EXPECT_EQ(leaseErrorOf([&] { book.acquire("newcomer", 100, 60, "", at(1), 2000); }), LeaseError::tooManyClients);
    EXPECT_EQ(leaseErrorOf([&] { book.acquire("client1", 200, 60, "", at(1), 2000); }), LeaseError::tooManyClients);
    EXPECT_EQ(book, full);

    EXPECT_EQ(book.acquire("client5", 100, 90, "again", at(1), 1005).reason, "again");

    // client0 expired at 10 but still sits in the book: it no longer counts against the limit.
    EXPECT_EQ(book.acquire("newcomer", 100, 60, "", at(10), 2000).clientID, "newcomer");
    EXPECT_EQ(book.leases().size(), 17u);
    EXPECT_EQ(leaseErrorOf([&] { book.acquire("another", 100, 60, "", at(10), 2001); }), LeaseError::tooManyClients);
}

TEST(LeaseBook, KeepsTheLastSlotsForUsersHoldingNone) {
    constexpr std::uint32_t alice = 1000, bob = 1001;
    LeaseBook book;
    // A user alone keeps 12 slots: enough for the application and many holds.
    for (int i = 0; i < 12; ++i) book.acquire("bob" + std::to_string(i), 200 + i, i == 0 ? 10 : 60, "", at(0), bob);
    const LeaseBook bobs = book;
    EXPECT_EQ(leaseErrorOf([&] { book.acquire("bob12", 212, 60, "", at(1), bob); }), LeaseError::userShareTaken);
    EXPECT_EQ(book, bobs);
    EXPECT_EQ(book.acquire("bob3", 203, 90, "", at(1), bob).expiresAt, at(91)); // his own lease still extends

    // A user holding none gets one; her second would eat into the newcomers' slots.
    book.acquire("app", 300, 60, "", at(1), alice);
    EXPECT_EQ(leaseErrorOf([&] { book.acquire("cli.1", 301, 60, "", at(1), alice); }), LeaseError::userShareTaken);

    // Three more users take the last slots, one each; then the book is full for everyone.
    for (std::int32_t owner = 400; owner < 403; ++owner)
        book.acquire("app", owner, 60, "", at(1), static_cast<std::uint32_t>(owner + 1600));
    EXPECT_EQ(leaseErrorOf([&] { book.acquire("app", 500, 60, "", at(1), 3000); }), LeaseError::tooManyClients);
    EXPECT_EQ(leaseErrorOf([&] { book.acquire("bob12", 212, 60, "", at(1), bob); }), LeaseError::tooManyClients);

    // Only live leases count: once bob0 has run out, a slot is free again, but only for a user
    // holding none; alice's released lease leaves her holding none.
    EXPECT_EQ(leaseErrorOf([&] { book.acquire("bob12", 212, 60, "", at(10), bob); }), LeaseError::userShareTaken);
    ASSERT_TRUE(book.release("app", 300));
    EXPECT_EQ(book.acquire("cli.1", 301, 60, "", at(10), alice).owner, 301);
    EXPECT_EQ(book.acquire("app", 3000, 60, "", at(10), 3000).owner, 3000);
    EXPECT_EQ(leaseErrorOf([&] { book.acquire("app", 3001, 60, "", at(10), 3001); }), LeaseError::tooManyClients);
}

TEST(LeaseBook, ReacquiringNeverShortensButRenewingDoes) {
    LeaseBook book;
    book.acquire("app", 1, 90, "first", at(0));
    const Lease reacquired = book.acquire("app", 1, 5, "second", at(10));
    EXPECT_EQ(reacquired.expiresAt, at(90));
    EXPECT_EQ(reacquired.acquiredAt, at(0));
    EXPECT_EQ(reacquired.reason, "second");
    EXPECT_EQ(book.acquire("app", 1, 180, "third", at(20)).expiresAt, at(200));

    const Lease renewed = book.renew("app", 1, 5, at(30));
    EXPECT_EQ(renewed.expiresAt, at(35));
    EXPECT_EQ(renewed.acquiredAt, at(0));
    EXPECT_EQ(renewed.reason, "third");
    EXPECT_EQ(book.leases(), std::vector<Lease>{renewed});
}

TEST(LeaseBook, ReacquiringAnExpiredLeaseStartsANewOne) {
    LeaseBook book;
    book.acquire("app", 1, 10, "old", at(0));
    const Lease fresh = book.acquire("app", 1, 30, "new", at(10)); // expired exactly at 10
    EXPECT_EQ(fresh, (Lease{"app", 1, "new", at(10), at(40)}));
    EXPECT_EQ(book.leases().size(), 1u);
}

TEST(LeaseBook, CapsEveryLeaseAtItsLifetimeFromTheFirstAcquisition) {
    LeaseBook book;
    book.acquire("app", 1, 90, "", at(0));
    double t = 30;
    for (; t < 86400; t += 30) book.renew("app", 1, 90, at(t));
    EXPECT_EQ(book.leases().front().expiresAt, at(86400));
    EXPECT_EQ(book.acquire("app", 1, 180, "", at(86399)).expiresAt, at(86400));

    EXPECT_EQ(leaseErrorOf([&] { book.renew("app", 1, 90, at(86400)); }), LeaseError::unknownClient);
    EXPECT_TRUE(book.leases().empty()); // the failed renewal removed the expired lease

    // Acquiring again starts a new lifetime.
    const Lease again = book.acquire("app", 1, 90, "", at(86401));
    EXPECT_EQ(again.acquiredAt, at(86401));
    EXPECT_EQ(again.expiresAt, at(86491));
}

TEST(LeaseBook, RenewChecksTheTimeToLiveBeforeTheClient) {
    LeaseBook book;
    EXPECT_EQ(leaseErrorOf([&] { book.renew("nobody", 1, std::nan(""), at(0)); }), LeaseError::invalidTTL);
    EXPECT_EQ(leaseErrorOf([&] { book.renew("nobody", 1, 30, at(0)); }), LeaseError::unknownClient);
    book.acquire("app", 1, 30, "", at(0));
    EXPECT_EQ(leaseErrorOf([&] { book.renew("app", 2, 30, at(1)); }), LeaseError::unknownClient); // another process
    EXPECT_EQ(leaseErrorOf([&] { book.renew("app", 1, 0, at(1)); }), LeaseError::invalidTTL);
    EXPECT_EQ(book.leases().front().expiresAt, at(30));
}

TEST(LeaseBook, KeysLeasesByClientIDAndOwner) {
    LeaseBook book;
    book.acquire("app", 100, 30, "", at(0));
    book.acquire("app", 200, 30, "", at(0));
    EXPECT_EQ(clientIDs(book.leases()), (std::vector<std::string>{"app@100", "app@200"}));

    const LeaseBook before = book;
    EXPECT_EQ(book.release("app", 300), std::nullopt);
    EXPECT_EQ(book.release("other", 100), std::nullopt);
    EXPECT_EQ(book, before);

    const auto released = book.release("app", 100);
    ASSERT_TRUE(released);
    EXPECT_EQ(released->owner, 100);
    EXPECT_EQ(clientIDs(book.leases()), (std::vector<std::string>{"app@200"}));
    EXPECT_TRUE(book.isHolding(at(29)));
}

TEST(LeaseBook, ListsAndExpiresLeasesInLeaseOrder) {
    LeaseBook book;
    book.acquire("b", 2, 20, "", at(0));
    book.acquire("b", 1, 20, "", at(0));
    book.acquire("a", 9, 20, "", at(0));
    book.acquire("c", 1, 10, "", at(0));
    book.acquire("Z", 1, 30, "", at(0)); // upper case sorts before lower case
    book.acquire("A", 1, 30, "", at(0));
    EXPECT_EQ(clientIDs(book.leases()), (std::vector<std::string>{"c@1", "a@9", "b@1", "b@2", "A@1", "Z@1"}));
    EXPECT_EQ(book.nextExpiry(), at(10));

    EXPECT_TRUE(book.expire(at(9.999)).empty());
    const auto expired = book.expire(at(20)); // exactly at the expiry of a and b
    ASSERT_EQ(expired.size(), 4u);
    EXPECT_EQ(expired[0], (ExpiredLease{"c", 1, "", at(10)}));
    EXPECT_EQ(expired[1].clientID + "@" + std::to_string(expired[1].owner), "a@9");
    EXPECT_EQ(expired[2].owner, 1);
    EXPECT_EQ(expired[3].owner, 2);
    EXPECT_EQ(expired[3].expiredAt, at(20));

    EXPECT_TRUE(book.isHolding(at(29.9)));
    EXPECT_FALSE(book.isHolding(at(30)));
    EXPECT_EQ(book.nextExpiry(), at(30));
    // An expired lease not yet purged is still listed and still counts for the next expiry.
    EXPECT_EQ(book.leases().size(), 2u);
    EXPECT_EQ(clientIDs(book.releaseAll()), (std::vector<std::string>{"A@1", "Z@1"}));
    EXPECT_TRUE(book.leases().empty());
    EXPECT_EQ(book.nextExpiry(), std::nullopt);
}

TEST(LeaseBook, CodesLeasesAsJSON) {
    const Lease lease{"app", 42, "building", at(12.5), at(42.5)};
    const auto json = toJSON(lease);
    EXPECT_EQ(
        json::writeCompact(json),
        R"({"acquiredAt":{"seconds":12.5},"clientID":"app","expiresAt":{"seconds":42.5},"owner":42,"reason":"building"})");
    EXPECT_EQ(leaseFromJSON(json), lease);

    const ExpiredLease expired{"app", -1, "", at(3)};
    EXPECT_EQ(expiredLeaseFromJSON(toJSON(expired)), expired);

    EXPECT_THROW(leaseFromJSON(json::parse(R"({"clientID":"app","owner":1.5,"reason":"",
        "acquiredAt":{"seconds":0},"expiresAt":{"seconds":1}})")),
                 json::DecodingError);
    EXPECT_THROW((toJSON(Lease{"app", 1, "", at(std::nan("")), at(1)})), json::EncodingError);
}

} // namespace
} // namespace lumivale
