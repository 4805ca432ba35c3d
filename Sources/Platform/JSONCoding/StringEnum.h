// Text raw values of enumerations, kept as one table per enumeration so that the text form,
// the parser and the JSON coding cannot drift apart.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <type_traits>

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

// A value outside the table (only a cast can make one) reads "unknown", which no table holds, so it
// never passes for a case nor encodes as an empty text.
template <class E, std::size_t N>
constexpr std::string_view enumText(const std::array<EnumText<E>, N>& table, E value) {
    for (const auto& entry : table)
        if (entry.value == value) return entry.text;
    return "unknown";
}

// Texts that are non-empty, distinct and not "unknown".
template <std::size_t N> constexpr bool distinctCaseTexts(const std::array<std::string_view, N>& texts) {
    for (std::size_t i = 0; i < N; ++i) {
        if (texts[i].empty() || texts[i] == "unknown") return false;
        for (std::size_t j = 0; j < i; ++j)
            if (texts[j] == texts[i]) return false;
    }
    return true;
}

// True when `table` names every case from `first` to `last` of an enumeration without gaps exactly
// once, with distinct texts. Each table has a static_assert with this beside it; `last` is the
// enumeration's last case, so a case added at the end must be named there and in the table.
template <class E, std::size_t N>
constexpr bool namesEveryCase(const std::array<EnumText<E>, N>& table, E first, E last) {
    using Raw = std::underlying_type_t<E>;
    if (static_cast<Raw>(last) - static_cast<Raw>(first) + 1 != static_cast<Raw>(N)) return false;
    std::array<std::string_view, N> texts{};
    for (std::size_t i = 0; i < N; ++i) {
        const auto raw = static_cast<Raw>(table[i].value);
        if (raw < static_cast<Raw>(first) || raw > static_cast<Raw>(last)) return false;
        for (std::size_t j = 0; j < i; ++j)
            if (table[j].value == table[i].value) return false;
        texts[i] = table[i].text;
    }
    return distinctCaseTexts(texts);
}

} // namespace lumivale
