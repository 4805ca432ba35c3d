/*
 * Checks the text record that carries leases from one helper process to the next. encoded writes
 * it, decoded reads it back or returns nothing, bounded shortens a list beyond maxEntries, and
 * staysTrue tells whether a record still covers the current leases. An entry with an empty
 * clientID is a hold without a named client, and leases that find no room are folded into it. The
 * cases share one rule: being written may lengthen a lease but must not shorten it.
 */
#include "LumivaleCore/HandOverRecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

namespace lumivale {
namespace {

TEST(HandOverRecord, WhatIsWrittenIsReadBackExactly) {
    // As a double, 0.1 + 0.2 is not the same as 0.3, so the comparison holds only if instants are
    // written with enough digits to be read back bit for bit.
    const std::vector<CarriedLease> leases{{"app", 42, MonotonicInstant{1090.125}},
                                           {"cli.9", 7, MonotonicInstant{0.1 + 0.2}},
                                           {"", 0, MonotonicInstant{5}}};
    EXPECT_EQ(HandOverRecord::decoded(HandOverRecord::encoded(leases)), leases);
    // An empty list is a valid record and differs from the empty optional, which stands for text
    // that could not be read.
    EXPECT_EQ(HandOverRecord::decoded(HandOverRecord::encoded({})), std::vector<CarriedLease>{});
}

// `count` leases of distinct clients, the i-th until 1000 + i.
std::vector<CarriedLease> manyLeases(std::size_t count) {
    // The leases share one client ID and differ by owner, so a client here is the pair of both.
    // Those with the lowest index end first.
    std::vector<CarriedLease> leases;
    for (std::size_t i = 0; i < count; ++i)
        leases.push_back(CarriedLease{"cli", static_cast<std::int32_t>(i), MonotonicInstant{1000 + double(i)}});
    return leases;
}

TEST(HandOverRecord, WhatIsWrittenBeyondItsLimitIsReadWithNoLeaseLosingTime) {
    constexpr std::size_t limit = HandOverRecord::maxEntries;
    struct Case {
        const char* name;
        std::vector<CarriedLease> leases;
        std::size_t named;                      // entries that keep their client's name
        std::optional<MonotonicInstant> folded; // the unnamed entry's instant
    };
    auto withUnnamed = [](std::vector<CarriedLease> leases, double until) {
        // Inserted in second place, so the result cannot depend on the unnamed entry being first
        // or last. The list passed in must hold at least one lease.
        leases.insert(leases.begin() + 1, CarriedLease{.until = MonotonicInstant{until}});
        return leases;
    };
    // Beyond the limit one place goes to the unnamed entry and limit - 1 names remain. With limit
    // + 1 leases the two ending first, at 1000 and 1001, are folded and last until 1001. With
    // twice the limit, leases 0 to limit are folded, and the latest of them ends at 1000 + limit.
    const Case cases[] = {
        {"at the limit", manyLeases(limit), limit, std::nullopt},
        {"at the limit with an unnamed hold", withUnnamed(manyLeases(limit - 1), 5000), limit - 1,
         MonotonicInstant{5000}},
        // The two that end first hold together until the later of them.
        {"one beyond", manyLeases(limit + 1), limit - 1, MonotonicInstant{1001}},
        // It joins them and takes no name's place.
        {"an unnamed hold among them, ending first", withUnnamed(manyLeases(limit + 1), 1), limit - 1,
         MonotonicInstant{1001}},
        {"an unnamed hold among them, ending last", withUnnamed(manyLeases(limit + 1), 5000), limit - 1,
         MonotonicInstant{5000}},
        {"twice the limit", manyLeases(2 * limit), limit - 1, MonotonicInstant{1000 + double(limit)}},
    };
    for (const auto& c : cases) {
        const auto read = HandOverRecord::decoded(HandOverRecord::encoded(c.leases));
        ASSERT_TRUE(read.has_value()) << c.name;
        // Reading gives back what bounded makes of the list, so writing and bounding must follow
        // the same rule.
        EXPECT_EQ(read, HandOverRecord::bounded(c.leases)) << c.name;
        EXPECT_EQ(std::count_if(read->begin(), read->end(), [](const auto& lease) { return !lease.clientID.empty(); }),
                  static_cast<std::ptrdiff_t>(c.named))
            << c.name;
        const auto unnamed =
            std::find_if(read->begin(), read->end(), [](const auto& lease) { return lease.clientID.empty(); });
        EXPECT_EQ(unnamed == read->end() ? std::nullopt : std::optional(unnamed->until), c.folded) << c.name;
        // Each lease is read under its own name, or else in the unnamed one, and holds as long.
        for (const CarriedLease& lease : c.leases) {
            const auto same = std::find_if(read->begin(), read->end(), [&](const CarriedLease& entry) {
                return entry.clientID == lease.clientID && entry.owner == lease.owner;
            });
            // A lease that lost its name falls back to the unnamed entry, which exists in that
            // case because something was folded into it. Below, the comparison is "at least",
            // since sharing an entry can lengthen a hold.
            const auto& holder = same != read->end() && !lease.clientID.empty() ? *same : *unnamed;
            EXPECT_GE(holder.until, lease.until) << c.name << ": " << lease.owner;
        }
    }
}

TEST(HandOverRecord, StaysTrueWhileItNamesTheSameClientsAndNoneEndsPastItsRecord) {
    using Leases = std::vector<CarriedLease>;
    // Each case below is compared with this record, which holds two named clients and one unnamed
    // hold.
    const Leases recorded{
        {"app", 1, MonotonicInstant{100}}, {"cli", 2, MonotonicInstant{150}}, {"", 0, MonotonicInstant{120}}};
    struct Case {
        const char* name;
        Leases leases;
        bool staysTrue;
    };
    // Order does not matter and an earlier end is covered by the record, but half a second beyond
    // it is not. The set of clients must match exactly, with the owner counting as part of a
    // client's identity.
    const Case cases[] = {
        {"the same", recorded, true},
        {"in another order, ending earlier",
         {{"", 0, MonotonicInstant{120}}, {"cli", 2, MonotonicInstant{60}}, {"app", 1, MonotonicInstant{90}}},
         true},
        {"a lease past its record",
         {{"app", 1, MonotonicInstant{100.5}}, {"cli", 2, MonotonicInstant{150}}, {"", 0, MonotonicInstant{120}}},
         false},
        {"the unnamed hold past its record",
         {{"app", 1, MonotonicInstant{100}}, {"cli", 2, MonotonicInstant{150}}, {"", 0, MonotonicInstant{121}}},
         false},
        {"a client gone", {{"app", 1, MonotonicInstant{100}}, {"", 0, MonotonicInstant{120}}}, false},
        {"a client more",
         {{"app", 1, MonotonicInstant{100}},
          {"cli", 2, MonotonicInstant{150}},
          {"", 0, MonotonicInstant{120}},
          {"new", 3, MonotonicInstant{10}}},
         false},
        {"the same client ID of another process",
         {{"app", 7, MonotonicInstant{100}}, {"cli", 2, MonotonicInstant{150}}, {"", 0, MonotonicInstant{120}}},
         false},
        {"one in place of another",
         {{"app", 1, MonotonicInstant{100}}, {"cli", 2, MonotonicInstant{150}}, {"new", 3, MonotonicInstant{120}}},
         false},
    };
    for (const auto& c : cases) EXPECT_EQ(HandOverRecord::staysTrue(recorded, c.leases), c.staysTrue) << c.name;
}

TEST(HandOverRecord, OnlyARecordOfOursIsRead) {
    using Leases = std::optional<std::vector<CarriedLease>>;
    struct Case {
        const char* name;
        std::string text;
        // Empty when the text must be refused as a whole; one bad entry is enough for that.
        Leases leases;
    };
    // The loop runs up to and including maxEntries, which gives one entry too many. Writing folds
    // such a list first, so this text has to be built by hand.
    const std::string tooMany = [] {
        std::string text = R"({"leases":[)";
        for (std::size_t i = 0; i <= HandOverRecord::maxEntries; ++i)
            text += std::string(i ? "," : "") + R"({"clientID":"a","owner":1,"until":1})";
        return text + "]}";
    }();
    // 4294967296 is 2 to the power of 32, one more than 32 bits can hold. Cut down to 32 bits the
    // owner would silently become 0, so the number has to be refused rather than converted.
    const Case cases[] = {
        // What an earlier version kept: the instant its leases ran until.
        {"a bare instant", "1234.5", Leases{{CarriedLease{.until = MonotonicInstant{1234.5}}}}},
        {"a negative instant", "-1", std::nullopt},
        {"empty", "", std::nullopt},
        {"truncated", R"({"leases":[{"clientID":"app","owner":4)", std::nullopt},
        {"no list", R"({"lease":[]})", std::nullopt},
        {"a client ID the book refuses", R"({"leases":[{"clientID":"a b","owner":1,"until":2}]})", std::nullopt},
        {"an owner out of range", R"({"leases":[{"clientID":"a","owner":4294967296,"until":2}]})", std::nullopt},
        {"an instant as text", R"({"leases":[{"clientID":"a","owner":1,"until":"2"}]})", std::nullopt},
        {"deep nesting", std::string(200, '[') + std::string(200, ']'), std::nullopt},
        {"too many entries", tooMany, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(HandOverRecord::decoded(c.text), c.leases) << c.name;
}

} // namespace
} // namespace lumivale
