#include "LumivaleController/Commands/LumivaleCommand.h"
#include "LumivaleController/Commands/URLComponents.h"

#include <gtest/gtest.h>

namespace lumivale {
namespace {

TEST(LumivaleCommand, URLGrammar) {
    using C = LumivaleCommand;
    const std::vector<std::pair<std::string, std::optional<C>>> cases{
        {"lumivale://on", C::on()},
        {"lumivale://start", C::on()},
        {"LUMIVALE://ON", C::on()},
        {"Lumivale://Stop", C::off()},
        {"lumivale://off/", C::off()},
        {"lumivale:toggle", C::toggle()},
        {"lumivale:///toggle/", C::toggle()},
        {"lumivale:/toggle", C::toggle()},
        {"lumivale://toggle/ignored/path", C::toggle()},
        {"lumivale://user@toggle:8080", C::toggle()},
        {"lumivale://%74oggle", C::toggle()},
        {"lumivale://toggle#fragment", C::toggle()},
        {"lumivale://nothing", std::nullopt},
        {"lumivale://", std::nullopt},
        {"lumivale:", std::nullopt},
        {"other://on", std::nullopt},
        {"lumivalex://on", std::nullopt},
        {"on", std::nullopt},
        {"://on", std::nullopt},
        {"lumivale://o n", std::nullopt}, // not a URL
        {"lumivale://on%", std::nullopt}, // bad escape
        {"lumivale://on%zz", std::nullopt},
        {"lumivale://%C3%28", std::nullopt}, // decodes to text that is not UTF-8
        {"lumivale://on\n", std::nullopt},
        {"lumivale://on:port", std::nullopt},
        // timer
        {"lumivale://timer", C::timer()},
        {"lumivale://timer?minutes", C::timer()},
        {"lumivale://timer?minutes=1440", C::timer(1440)},
        {"lumivale://timer?minutes=1", C::timer(1)},
        {"lumivale://timer?minutes=+15", C::timer(15)},
        {"lumivale://timer?minutes=0015", C::timer(15)},
        {"lumivale://timer?minutes=%31%30", C::timer(10)},
        {"lumivale://timer?minutes=0", std::nullopt},
        {"lumivale://timer?minutes=1441", std::nullopt},
        {"lumivale://timer?minutes=-5", std::nullopt},
        {"lumivale://timer?minutes=10m", std::nullopt},
        {"lumivale://timer?minutes=", std::nullopt},
        {"lumivale://timer?minutes=+", std::nullopt},
        {"lumivale://timer?minutes=+-5", std::nullopt},
        {"lumivale://timer?minutes=99999999999999999999", std::nullopt},
        {"lumivale://timer?minutes=%2010", std::nullopt},
        {"lumivale://timer?minutes=30&minutes=abc", C::timer(30)},
        {"lumivale://timer?minutes=abc&minutes=30", std::nullopt},
        {"lumivale://timer?Minutes=30", C::timer()},
        {"lumivale://timer?other=1&minutes=45", C::timer(45)},
        // auto
        {"lumivale://auto", C::automatic()},
        {"lumivale://auto?state", C::automatic()},
        {"lumivale://auto?State=on", C::automatic()},
        {"lumivale://auto?state=on", C::setAuto(true)},
        {"lumivale://auto?state=TRUE", C::setAuto(true)},
        {"lumivale://auto?state=1", C::setAuto(true)},
        {"lumivale://auto?state=off", C::setAuto(false)},
        {"lumivale://auto?state=False", C::setAuto(false)},
        {"lumivale://auto?state=0", C::setAuto(false)},
        {"lumivale://auto?state=", std::nullopt},
        {"lumivale://auto?state=yes", std::nullopt},
    };
    for (const auto& [url, command] : cases) EXPECT_EQ(LumivaleCommand::fromURL(url), command) << url;
}

TEST(LumivaleCommand, OnlyStoppingCommandsCannotStart) {
    EXPECT_FALSE(LumivaleCommand::off().canStart());
    EXPECT_FALSE(LumivaleCommand::setAuto(false).canStart());
    for (const auto& command : {LumivaleCommand::on(), LumivaleCommand::toggle(), LumivaleCommand::automatic(),
                                LumivaleCommand::setAuto(true), LumivaleCommand::timer(), LumivaleCommand::timer(5)})
        EXPECT_TRUE(command.canStart());
}

TEST(URLComponents, SplitsAndDecodes) {
    const auto url = URLComponents::parse("Scheme+x://us%40er@[::1]:80/p%2Fa/th?a=1&b&=c&d=x%3Dy&a=2#frag?no");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme, "Scheme+x");
    EXPECT_EQ(url->host, "[::1]");
    EXPECT_EQ(url->path, "/p/a/th");
    const std::vector<URLComponents::QueryItem> items{
        {"a", "1"}, {"b", std::nullopt}, {"", "c"}, {"d", "x=y"}, {"a", "2"}};
    EXPECT_EQ(url->queryItems, items);
    EXPECT_EQ(url->item("a")->value, "1");
    EXPECT_EQ(URLComponents::parse("x:")->host, std::nullopt);
    EXPECT_EQ(URLComponents::parse("x://")->host, "");
    EXPECT_EQ(URLComponents::parse("x://[::1/"), std::nullopt);
    EXPECT_EQ(URLComponents::parse("1x:y"), std::nullopt);
}

} // namespace
} // namespace lumivale
