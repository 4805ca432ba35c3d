#include "LumivaleController/Commands/URLComponents.h"

#include "Platform/UnicodeText/UnicodeText.h"

namespace lumivale {

namespace {

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Unreserved and reserved characters, and "%" (checked where it is decoded).
bool isURLCharacter(char c) {
    if (isAlpha(c) || isDigit(c)) return true;
    switch (c) {
    case '-':
    case '.':
    case '_':
    case '~': // unreserved
    case ':':
    case '/':
    case '?':
    case '#':
    case '[':
    case ']':
    case '@': // gen-delims
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case ';':
    case '=':
    case '%':
        return true;
    default:
        return false;
    }
}

int hexValue(char c) {
    if (isDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::string> percentDecoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size()) return std::nullopt;
        const int high = hexValue(text[i + 1]);
        const int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    if (!unicode::isValidUTF8(out)) return std::nullopt;
    return out;
}

} // namespace

std::optional<URLComponents> URLComponents::parse(std::string_view url) {
    for (const char c : url)
        if (!isURLCharacter(c)) return std::nullopt;
    // Every "%" must start a valid escape, wherever it stands.
    for (std::size_t i = 0; i < url.size(); ++i)
        if (url[i] == '%' && (i + 2 >= url.size() || hexValue(url[i + 1]) < 0 || hexValue(url[i + 2]) < 0))
            return std::nullopt;

    URLComponents components;
    const auto colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0 || !isAlpha(url[0])) return std::nullopt;
    for (std::size_t i = 1; i < colon; ++i)
        if (!isAlpha(url[i]) && !isDigit(url[i]) && url[i] != '+' && url[i] != '-' && url[i] != '.')
            return std::nullopt;
    components.scheme = std::string(url.substr(0, colon));

    auto rest = url.substr(colon + 1);
    rest = rest.substr(0, rest.find('#')); // the fragment plays no part
    std::string_view query;
    bool hasQuery = false;
    if (const auto question = rest.find('?'); question != std::string_view::npos) {
        query = rest.substr(question + 1);
        hasQuery = true;
        rest = rest.substr(0, question);
    }
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const auto slash = rest.find('/');
        auto authority = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
        if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
        if (authority.starts_with('[')) {
            const auto close = authority.find(']');
            if (close == std::string_view::npos) return std::nullopt;
            authority = authority.substr(0, close + 1);
        } else if (const auto port = authority.find(':'); port != std::string_view::npos) {
            for (const char c : authority.substr(port + 1))
                if (!isDigit(c)) return std::nullopt;
            authority = authority.substr(0, port);
        }
        auto host = percentDecoded(authority);
        if (!host) return std::nullopt;
        components.host = std::move(*host);
    }
    auto path = percentDecoded(rest);
    if (!path) return std::nullopt;
    components.path = std::move(*path);

    if (hasQuery) {
        while (true) {
            const auto ampersand = query.find('&');
            const auto item = query.substr(0, ampersand);
            const auto equals = item.find('=');
            auto name = percentDecoded(item.substr(0, equals));
            if (!name) return std::nullopt;
            QueryItem decoded{std::move(*name), std::nullopt};
            if (equals != std::string_view::npos) {
                auto value = percentDecoded(item.substr(equals + 1));
                if (!value) return std::nullopt;
                decoded.value = std::move(*value);
            }
            components.queryItems.push_back(std::move(decoded));
            if (ampersand == std::string_view::npos) break;
            query.remove_prefix(ampersand + 1);
        }
    }
    return components;
}

const URLComponents::QueryItem* URLComponents::item(std::string_view name) const {
    for (const auto& item : queryItems)
        if (item.name == name) return &item;
    return nullptr;
}

} // namespace lumivale
