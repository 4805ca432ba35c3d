// Checks every entry of an enumeration's text table reads back as its own case, and that a value
// outside the table never encodes as an empty text.
#pragma once

#include "Platform/JSONCoding/StringEnum.h"

#include <gtest/gtest.h>

#include <array>
#include <string_view>

namespace lumivale::testing {

template <class E, std::size_t N>
void expectRoundTrips(const std::array<EnumText<E>, N>& table, std::string_view name) {
    for (const auto& entry : table)
        EXPECT_EQ(enumFromText(table, enumText(table, entry.value)), entry.value) << name << ": " << entry.text;
    const auto outside = static_cast<E>(static_cast<std::underlying_type_t<E>>(N) + 100);
    EXPECT_EQ(enumText(table, outside), "unknown") << name;
    EXPECT_EQ(enumFromText(table, "unknown"), std::nullopt) << name;
}

} // namespace lumivale::testing
