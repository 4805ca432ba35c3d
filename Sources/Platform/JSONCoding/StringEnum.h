// Text raw values of enumerations, kept as one table per enumeration so that the text form,
// the parser and the JSON coding cannot drift apart.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace lumivale {

template <class E> struct EnumText {
    E value;
    std::string_view text;
};

template <class E, std::size_t N>
constexpr std::optional<E> enumFromText(const std::array<EnumText<E>, N>& table, std::string_view text) {
    for (const auto& entry : table)
        if (entry.text == text) return entry.value;
    return std::nullopt;
}

template <class E, std::size_t N>
constexpr std::string_view enumText(const std::array<EnumText<E>, N>& table, E value) {
    for (const auto& entry : table)
        if (entry.value == value) return entry.text;
    return {};
}

} // namespace lumivale
