// Helpers for enumerations with payloads held as std::variant: building the case named in a JSON
// object before its payload is filled in, and visiting with a set of lambdas.
#pragma once

#include <cstddef>
#include <utility>
#include <variant>

namespace lumivale {

template <class... Handlers> struct Overloaded : Handlers... { using Handlers::operator()...; };
template <class... Handlers> Overloaded(Handlers...) -> Overloaded<Handlers...>;

// The variant holding its `index`th alternative, value-initialised.
template <class Variant> Variant alternativeAt(std::size_t index) {
    return [index]<std::size_t... I>(std::index_sequence<I...>) {
        Variant result;
        (void)((index == I ? (result.template emplace<I>(), true) : false) || ...);
        return result;
    }
    (std::make_index_sequence<std::variant_size_v<Variant>>{});
}

} // namespace lumivale
