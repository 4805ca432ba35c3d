#include "FakeHelper.h"
#include "LumivaleXPC/HelperProtocolExport.h"
#include "LumivaleXPC/HelperWire.h"

#include <gtest/gtest.h>

namespace lumivale {
namespace {

// Requests that do not fit the protocol reach no handler; the transport then ends the connection.
TEST(HelperProtocolExport, RefusesRequestsOutsideTheProtocol) {
    auto helper = std::make_shared<testing::ScriptedHelper>();
    HelperProtocolExport exported(helper);
    const xpc::XPCReply nowhere({}, 1);
    EXPECT_FALSE(exported.receive("formatDiskWithReply:", json::Value::object(), nowhere));
    const std::pair<HelperMethod, json::Value> bad[] = {
        {HelperMethod::acquireLease, json::Value{{"clientID", "app"}, {"ttl", "90"}, {"reason", "r"}}},
        {HelperMethod::acquireLease, json::Value{{"clientID", "app"}, {"ttl", 90}}},
        {HelperMethod::renewLease, json::Value{{"clientID", 7}, {"ttl", 90}}},
        {HelperMethod::releaseLease, json::Value{{"clientID", "app"}, {"forceSleepIfLidClosed", 1}}},
        {HelperMethod::releaseLeaseWithDisplayHint, json::Value{{"clientID", "app"}, {"forceSleepIfLidClosed", true}}},
        {HelperMethod::setEmergencyFloor, json::Value{{"percent", 8.5}}},
        {HelperMethod::status, json::Value::array()},
    };
    for (const auto& [method, args] : bad)
        EXPECT_THROW(exported.receive(HelperWire::selector(method), args, nowhere), json::DecodingError)
            << HelperWire::selector(method) << " " << args.dump();
    EXPECT_TRUE(helper->calls().empty());
    EXPECT_TRUE(
        exported.receive(HelperWire::selector(HelperMethod::setEmergencyFloor), json::Value{{"percent", 8}}, nowhere));
    EXPECT_EQ(helper->calls(), std::vector<std::string>{"floor 8"});
}

TEST(HelperProtocolExport, SelectorsAreTheProtocolsTable) {
    const std::pair<HelperMethod, std::string_view> selectors[] = {
        {HelperMethod::protocolVersion, "protocolVersionWithReply:"},
        {HelperMethod::acquireLease, "acquireLeaseWithClientID:ttl:reason:reply:"},
        {HelperMethod::renewLease, "renewLeaseWithClientID:ttl:reply:"},
        {HelperMethod::releaseLease, "releaseLeaseWithClientID:forceSleepIfLidClosed:reply:"},
        {HelperMethod::releaseLeaseWithDisplayHint,
         "releaseLeaseWithClientID:forceSleepIfLidClosed:externalDisplayConnected:reply:"},
        {HelperMethod::status, "statusWithReply:"},
        {HelperMethod::setEmergencyFloor, "setEmergencyFloorWithPercent:reply:"},
        {HelperMethod::sleepNow, "sleepNowWithReply:"},
    };
    for (const auto& [method, selector] : selectors) {
        EXPECT_EQ(HelperWire::selector(method), selector);
        EXPECT_EQ(HelperWire::method(selector), method);
    }
    EXPECT_EQ(json::writeCompact(HelperWire::encodeSuccessReply(
                  false, HelperError(HelperErrorCode::tooManyClients, "Rate limited").errorObject())),
              R"({"error":{"code":9,"description":"Rate limited","domain":")" + std::string(HelperError::domain) +
                  R"("},"ok":false})");
}

TEST(HelperProtocol, WhichHelperVersionsAClientTalksTo) {
    EXPECT_EQ(HelperProtocolCompatibility::compatibleVersions, (ClosedRange<std::int64_t>{3, 4}));
    EXPECT_TRUE(HelperProtocolCompatibility::isCompatible(lumivaleHelperProtocolVersion));
    struct Case {
        std::int64_t version;
        bool compatible;
        bool takesDisplayHint;
    };
    const Case cases[] = {{2, false, false}, {3, true, false}, {4, true, true}, {5, false, true}};
    for (const auto& c : cases) {
        EXPECT_EQ(HelperProtocolCompatibility::isCompatible(c.version), c.compatible) << c.version;
        EXPECT_EQ(HelperProtocolCompatibility::supportsExternalDisplayHint(c.version), c.takesDisplayHint) << c.version;
    }
}

} // namespace
} // namespace lumivale
