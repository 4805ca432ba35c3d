#include "LumivaleController/Commands/LumivaleCommand.h"

#include "Platform/UnicodeText/UnicodeText.h"

#include "LumivaleController/Commands/URLComponents.h"

#include <charconv>
#include <string>

namespace lumivale {

namespace {

std::string_view trimmingSlashes(std::string_view word) {
    while (!word.empty() && word.front() == '/') word.remove_prefix(1);
    while (!word.empty() && word.back() == '/') word.remove_suffix(1);
    return word;
}

// An optional "+" or "-", then digits only, within the 64-bit range.
std::optional<std::int64_t> wholeNumber(std::string_view text) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && (text.front() == '-' || text.front() == '+')) return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

} // namespace

std::optional<LumivaleCommand> LumivaleCommand::fromURL(std::string_view url) {
    const auto components = URLComponents::parse(url);
    if (!components || unicode::lowercased(components->scheme) != "lumivale") return std::nullopt;
    const std::string_view rawWord =
        components->host && !components->host->empty() ? std::string_view(*components->host) : components->path;
    const auto word = unicode::lowercased(trimmingSlashes(rawWord));

    const auto itemValue = [&](std::string_view name) -> std::optional<std::optional<std::string>> {
        const auto* item = components->item(name);
        if (!item) return std::nullopt;
        if (!item->value) return std::optional<std::string>();
        return std::optional<std::string>(unicode::lowercased(*item->value));
    };

    if (word == "on" || word == "start") return on();
    if (word == "off" || word == "stop") return off();
    if (word == "toggle") return toggle();
    if (word == "auto") {
        const auto state = itemValue("state");
        if (!state || !*state) return automatic();
        const auto& value = **state;
        if (value == "on" || value == "1" || value == "true") return setAuto(true);
        if (value == "off" || value == "0" || value == "false") return setAuto(false);
        return std::nullopt;
    }
    if (word == "timer") {
        const auto minutes = itemValue("minutes");
        if (!minutes || !*minutes) return timer();
        const auto number = wholeNumber(**minutes);
        if (!number || *number < minimumMinutes || *number > maximumMinutes) return std::nullopt;
        return timer(*number);
    }
    return std::nullopt;
}

bool LumivaleCommand::canStart() const {
    if (std::holds_alternative<Off>(value)) return false;
    if (const auto* setAutoCommand = std::get_if<SetAuto>(&value)) return setAutoCommand->on;
    return true;
}

} // namespace lumivale
