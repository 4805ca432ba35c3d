#include "LumivaleCore/HandOverRecord.h"

#include <gtest/gtest.h>

#include <string>

namespace lumivale {
namespace {

TEST(HandOverRecord, WhatIsWrittenIsReadBackExactly) {
    const std::vector<CarriedLease> leases{{"app", 42, MonotonicInstant{1090.125}},
                                           {"cli.9", 7, MonotonicInstant{0.1 + 0.2}},
                                           {"", 0, MonotonicInstant{5}}};
    EXPECT_EQ(HandOverRecord::decoded(HandOverRecord::encoded(leases)), leases);
    EXPECT_EQ(HandOverRecord::decoded(HandOverRecord::encoded({})), std::vector<CarriedLease>{});
}

TEST(HandOverRecord, OnlyARecordOfOursIsRead) {
    using Leases = std::optional<std::vector<CarriedLease>>;
    struct Case {
        const char* name;
        std::string text;
        Leases leases;
    };
    const std::string tooMany = [] {
        std::string text = R"({"leases":[)";
        for (std::size_t i = 0; i <= HandOverRecord::maxEntries; ++i)
            text += std::string(i ? "," : "") + R"({"clientID":"a","owner":1,"until":1})";
        return text + "]}";
    }();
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
