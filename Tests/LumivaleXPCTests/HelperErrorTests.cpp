#include "LumivaleXPC/HelperError.h"
#include "LumivaleXPC/HelperErrorCodeCoding.h"
#include "LumivaleXPC/HelperWire.h"
#include "LumivaleXPC/LumivaleBuildConfig.h"

#include <set>

#include <gtest/gtest.h>

namespace lumivale {
namespace {

xpc::ErrorObject helperDomain(std::int64_t code, std::optional<std::string> description) {
    return {std::string(HelperError::domain), code, std::move(description)};
}
xpc::ErrorObject platform(std::int64_t code, std::optional<std::string> description) {
    return {std::string(xpc::platformErrorDomain), code, std::move(description)};
}

TEST(HelperError, DomainIsTheBundleIdentifiersErrorDomain) {
    EXPECT_EQ(HelperError::domain, LumivaleBuildConfig::bundleID() + ".helper.error");
}

TEST(HelperError, CodesAndTheirRawValues) {
    for (std::int64_t raw = 1; raw <= 11; ++raw) {
        const auto code = helperErrorCode(raw);
        ASSERT_TRUE(code) << raw;
        EXPECT_EQ(rawValue(*code), raw);
        EXPECT_EQ(decodeHelperErrorCode(encodeHelperErrorCode(*code), "code"), *code);
        EXPECT_EQ(json::writeCompact(encodeHelperErrorCode(*code)), std::to_string(raw));
    }
    EXPECT_FALSE(helperErrorCode(0));
    EXPECT_FALSE(helperErrorCode(12));
    EXPECT_THROW(decodeHelperErrorCode(json::Value(12), "code"), json::DecodingError);
    EXPECT_EQ(caseName(HelperErrorCode::notPrivileged), "notPrivileged");
    EXPECT_EQ(caseName(HelperErrorCode::internalError), "internalError");
}

TEST(HelperError, MapsErrorObjects) {
    struct Case {
        xpc::ErrorObject error;
        HelperError expected;
    };
    const Case cases[] = {
        {helperDomain(3, "Lease unknown"), HelperError(HelperErrorCode::leaseUnknown, "Lease unknown")},
        {helperDomain(3, std::nullopt), HelperError(HelperErrorCode::leaseUnknown)}, // nothing made up
        {helperDomain(0, "zero"), HelperError(HelperErrorCode::internalError, "zero")},
        {helperDomain(12, "twelve"), HelperError(HelperErrorCode::internalError, "twelve")},
        {platform(4097, std::nullopt), HelperError(HelperErrorCode::connectionFailed, "XPC error 4097")},
        {platform(4099, "gone"), HelperError(HelperErrorCode::connectionFailed, "gone")},
        {platform(4101, std::nullopt), HelperError(HelperErrorCode::connectionFailed, "XPC error 4101")},
        // The helper runs but refused this program: not a connection that failed.
        {platform(4102, "refused this program"), HelperError(HelperErrorCode::clientRefused, "refused this program")},
        {platform(4, std::nullopt), HelperError(HelperErrorCode::internalError, "PlatformErrorDomain 4")},
        {{"org.example.other", 7, "other"}, HelperError(HelperErrorCode::internalError, "other")},
        {{"org.example.other", 4099, std::nullopt},
         HelperError(HelperErrorCode::internalError, "org.example.other 4099")},
    };
    for (const auto& c : cases) EXPECT_EQ(HelperError(c.error), c.expected) << c.expected.description();
}

TEST(HelperError, ErrorObjectMapsBackToTheSameError) {
    for (const auto code : allHelperErrorCodes)
        for (const auto& message : {std::optional<std::string>(), std::optional<std::string>(""),
                                    std::optional<std::string>("Rate limited")}) {
            const HelperError original(code, message);
            EXPECT_EQ(original.errorObject().domain, HelperError::domain);
            EXPECT_EQ(original.errorObject().code, rawValue(code));
            EXPECT_EQ(HelperError(original.errorObject()), original) << original.description();
        }
}

TEST(HelperError, JudgesSuccessReplies) {
    EXPECT_NO_THROW(HelperError::check(true, std::nullopt));
    try {
        HelperError::check(false, std::nullopt);
        ADD_FAILURE();
    } catch (const HelperError& error) {
        EXPECT_EQ(error, HelperError(HelperErrorCode::internalError, "Helper replied failure without an error"));
    }
    try {
        HelperError::check(true, helperDomain(9, "Rate limited")); // an error wins over ok
        ADD_FAILURE();
    } catch (const HelperError& error) {
        EXPECT_EQ(error, HelperError(HelperErrorCode::tooManyClients, "Rate limited"));
    }
}

TEST(HelperError, Descriptions) {
    EXPECT_EQ(HelperError(HelperErrorCode::timeout, "No reply within 5.0 s").description(),
              "HelperError.timeout: No reply within 5.0 s");
    EXPECT_STREQ(HelperError(HelperErrorCode::timeout).what(), "HelperError.timeout");
    EXPECT_EQ(HelperError(HelperErrorCode::leaseUnknown, "").description(), "HelperError.leaseUnknown: ");
    EXPECT_NE(HelperError(HelperErrorCode::leaseUnknown, ""), HelperError(HelperErrorCode::leaseUnknown));
}

TEST(HelperError, FromAnyException) {
    const HelperError original(HelperErrorCode::emergencyFloor, "Battery 5% at or below emergency floor 8%");
    EXPECT_EQ(HelperError::from(original), original);
    EXPECT_EQ(HelperError::from(std::runtime_error("disk on fire")),
              HelperError(HelperErrorCode::internalError, "disk on fire"));
}

TEST(HelperWire, EverySelectorAndCaseNameReadsBackAndNoValueEncodesAsEmpty) {
    for (int raw = 0; raw <= static_cast<int>(HelperMethod::sleepNow); ++raw) {
        const auto method = static_cast<HelperMethod>(raw);
        EXPECT_EQ(HelperWire::method(HelperWire::selector(method)), method) << raw;
    }
    EXPECT_EQ(HelperWire::selector(static_cast<HelperMethod>(100)), "unknown");
    std::set<std::string_view> names;
    for (const auto code : allHelperErrorCodes) names.insert(caseName(code));
    EXPECT_EQ(names.size(), allHelperErrorCodes.size());
    EXPECT_FALSE(names.contains(""));
    EXPECT_EQ(caseName(static_cast<HelperErrorCode>(0)), "unknown");
}

} // namespace
} // namespace lumivale
