/*
 * Tests the decision whether a build may check for updates, made from its info values and whether
 * it is a development build. A table runs feeds and keys through the policy one fault at a time,
 * and a usable pair must come back unchanged. The last test applies the same decision to the
 * values built into this very binary.
 */
#include "LumivaleAppKit/Updates/UpdatePolicy.h"

#include <gtest/gtest.h>

namespace lumivale {
namespace {

constexpr const char* key = "Zm9vYmFyLXB1YmxpYy1rZXk=";

// A null argument leaves its entry out altogether, which is how the table expresses a missing feed
// or key, as opposed to one that is present but empty or of the wrong type.
json::Value info(json::Value feed, json::Value publicKey) {
    json::Value value = json::Value::object();
    if (!feed.is_null()) value[std::string(UpdatePolicy::feedURLKey)] = std::move(feed);
    if (!publicKey.is_null()) value[std::string(UpdatePolicy::publicKeyKey)] = std::move(publicKey);
    return value;
}

struct Case {
    const char* name;
    json::Value feed;
    json::Value publicKey;
    bool devBuild;
    bool usable;
};

// Apart from the faulty value, each refused row is otherwise valid, so a refusal can be traced to
// one rule. The feed needs a lower-case `https` scheme, a host, a numeric port if any, and
// well-formed escapes. The placeholder host is matched regardless of case, with a trailing dot,
// and for its subdomains too.
TEST(UpdatePolicy, DecidesFromFeedKeyAndBuild) {
    const Case cases[] = {
        {"valid", "https://updates.example.org/appcast.xml", key, false, true},
        {"port, query and user", "https://me@updates.example.org:8443/feed?x=1#top", key, false, true},
        {"IPv6 host", "https://[2001:db8::1]/feed", key, false, true},
        {"development build", "https://updates.example.org/appcast.xml", key, true, false},
        {"http", "http://updates.example.org/appcast.xml", key, false, false},
        {"upper-case scheme", "HTTPS://updates.example.org/appcast.xml", key, false, false},
        {"file URL", "file:///srv/appcast.xml", key, false, false},
        {"no authority", "https:updates.example.org/appcast.xml", key, false, false},
        {"empty host", "https:///appcast.xml", key, false, false},
        {"not a URL", "updates.example.org/appcast.xml", key, false, false},
        {"blank inside", "https://updates.example.org/app cast.xml", key, false, false},
        {"bad escape", "https://updates.example.org/%zz", key, false, false},
        {"bad port", "https://updates.example.org:http/feed", key, false, false},
        {"placeholder feed", "https://updates.lumivale.invalid/appcast.xml", key, false, false},
        {"under the placeholder", "https://cdn.updates.lumivale.invalid/appcast.xml", key, false, false},
        {"placeholder in capitals", "https://UPDATES.Lumivale.INVALID./appcast.xml", key, false, false},
        {"feed missing", nullptr, key, false, false},
        {"feed a number", 42, key, false, false},
        {"key missing", "https://updates.example.org/appcast.xml", nullptr, false, false},
        {"key empty", "https://updates.example.org/appcast.xml", "", false, false},
        {"key placeholder", "https://updates.example.org/appcast.xml", UpdatePolicy::publicKeyPlaceholder, false,
         false},
        {"key a number", "https://updates.example.org/appcast.xml", 7, false, false},
    };
    for (const auto& c : cases) {
        const auto result = UpdatePolicy::configuration(info(c.feed, c.publicKey), c.devBuild);
        EXPECT_EQ(result.has_value(), c.usable) << c.name;
        // Requiring `usable` as well keeps a wrongly accepted row, such as the feed 42, from being
        // read as a string; the expectation above has already reported it.
        if (result && c.usable) {
            EXPECT_EQ(result->feedURL, c.feed.get<std::string>()) << c.name;
            EXPECT_EQ(result->publicEDKey, c.publicKey.get<std::string>()) << c.name;
        }
    }
}

// The key is passed on byte for byte: trimming it would change what the caller receives.
TEST(UpdatePolicy, KeepsBlanksAroundTheKey) {
    const auto result = UpdatePolicy::configuration(info("https://updates.example.org/a", "  k  "), false);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->publicEDKey, "  k  ");
    // Info that is no object at all is refused like info without entries.
    EXPECT_FALSE(UpdatePolicy::configuration(json::Value::array(), false));
}

TEST(UpdatePolicy, ThisBuildsPlaceholdersMakeNoUpdateChecks) {
    // The tests build with the default settings: placeholders, and a development build.
    EXPECT_FALSE(UpdatePolicy::configuration(UpdatePolicy::buildInfo(), false));
    // Without this, the refusal above could come merely from a missing feed entry.
    EXPECT_TRUE(UpdatePolicy::buildInfo().contains(std::string(UpdatePolicy::feedURLKey)));
}

} // namespace
} // namespace lumivale
