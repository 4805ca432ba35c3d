#include "LumivaleAppKit/DesktopEntries/DesktopEntry.h"

#include "LumivaleCore/BackslashEscapes.h"

#include <unicode/utf8.h>

namespace lumivale::DesktopEntry {

namespace {

constexpr std::string_view reservedCharacters = " \t\n\"'\\><~|&;$*?#()`";

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

} // namespace

std::string escapedString(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        // Only a leading space needs its escape; inside the value it reads as itself.
        const auto letter = c == ' ' && i > 0 ? std::nullopt : escapeLetter(c, desktopEntryEscapes);
        if (letter) out += {'\\', *letter};
        else out += c;
    }
    return out;
}

std::string unescapedString(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        const char letter = value[++i];
        if (const auto character = escapedCharacter(letter, desktopEntryEscapes)) out += *character;
        else out += {'\\', letter};
    }
    return out;
}

std::string quotedExecArgument(std::string_view argument) {
    const bool quote = argument.empty() || argument.find_first_of(reservedCharacters) != std::string_view::npos;
    std::string out;
    if (quote) out += '"';
    for (const char c : argument) {
        if (c == '%') {
            out += "%%";
            continue;
        }
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
        out += c;
    }
    if (quote) out += '"';
    return out;
}

std::string execValue(const std::vector<std::string>& arguments) {
    std::string line;
    for (const auto& argument : arguments) {
        if (!line.empty()) line += ' ';
        line += quotedExecArgument(argument);
    }
    return escapedString(line);
}

bool isRepresentable(std::string_view value) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(value.data());
    const auto length = static_cast<std::int32_t>(value.size());
    if (static_cast<std::size_t>(length) != value.size()) return false;
    for (std::int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c < 0) return false;
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7f) return false;
    }
    return true;
}

std::optional<std::map<std::string, std::string>> group(std::string_view text, std::string_view name) {
    std::optional<std::map<std::string, std::string>> group;
    bool inGroup = false;
    while (!text.empty()) {
        const auto end = text.find('\n');
        auto line = trimmed(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            inGroup = line.size() == name.size() + 2 && line.back() == ']' && line.substr(1, name.size()) == name;
            if (inGroup && !group) group.emplace();
            continue;
        }
        if (!inGroup) continue;
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        (*group)[std::string(trimmed(line.substr(0, equals)))] = unescapedString(trimmed(line.substr(equals + 1)));
    }
    return group;
}

std::optional<std::map<std::string, std::string>> mainGroup(std::string_view text) {
    return group(text, "Desktop Entry");
}

std::optional<std::vector<std::string>> execArguments(std::string_view exec) {
    std::vector<std::string> arguments;
    std::size_t i = 0;
    while (i < exec.size()) {
        if (exec[i] == ' ' || exec[i] == '\t') {
            ++i;
            continue;
        }
        std::string argument;
        if (exec[i] == '"') {
            ++i;
            bool closed = false;
            while (i < exec.size()) {
                const char c = exec[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                if (c == '\\' && i < exec.size()) argument += exec[i++];
                else argument += c;
            }
            if (!closed) return std::nullopt;
        } else {
            while (i < exec.size() && exec[i] != ' ' && exec[i] != '\t') argument += exec[i++];
        }
        arguments.push_back(std::move(argument));
    }
    return arguments;
}

std::optional<std::string> localizedValue(const std::map<std::string, std::string>& group, std::string_view key,
                                          std::string_view messagesLocale) {
    // lang_COUNTRY.ENCODING@MODIFIER, each part but the language optional.
    std::string_view locale = messagesLocale;
    std::string_view modifier;
    if (const auto at = locale.find('@'); at != std::string_view::npos) {
        modifier = locale.substr(at + 1);
        locale = locale.substr(0, at);
    }
    locale = locale.substr(0, locale.find('.'));
    std::string_view language = locale;
    std::string_view country;
    if (const auto underscore = locale.find('_'); underscore != std::string_view::npos) {
        language = locale.substr(0, underscore);
        country = locale.substr(underscore + 1);
    }
    std::vector<std::string> keys;
    if (!language.empty() && language != "C" && language != "POSIX") {
        const std::string base = std::string(key) + "[" + std::string(language);
        if (!country.empty() && !modifier.empty())
            keys.push_back(base + "_" + std::string(country) + "@" + std::string(modifier) + "]");
        if (!country.empty()) keys.push_back(base + "_" + std::string(country) + "]");
        if (!modifier.empty()) keys.push_back(base + "@" + std::string(modifier) + "]");
        keys.push_back(base + "]");
    }
    keys.emplace_back(key);
    for (const auto& candidate : keys)
        if (const auto found = group.find(candidate); found != group.end() && !found->second.empty())
            return found->second;
    return std::nullopt;
}

} // namespace lumivale::DesktopEntry
