// Marks a log argument as private: it is never formatted and the log shows "<private>" in its
// place, so personal or client-supplied text (a lease reason, a path in a home folder) never
// reaches the log.
#pragma once

#include <fmt/format.h>

namespace lumivale {

struct PrivateValue {};

template <class T> constexpr PrivateValue privateValue(const T&) { return {}; }

} // namespace lumivale

template <> struct fmt::formatter<lumivale::PrivateValue> {
    // Any format options are accepted and ignored: the value is not shown.
    constexpr auto parse(format_parse_context& context) {
        auto it = context.begin();
        while (it != context.end() && *it != '}') ++it;
        return it;
    }
    template <class Context> auto format(lumivale::PrivateValue, Context& context) const {
        return fmt::format_to(context.out(), "<private>");
    }
};
