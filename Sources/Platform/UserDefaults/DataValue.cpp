#include "Platform/UserDefaults/DataValue.h"

#include <array>
#include <cstdint>

namespace lumivale::defaults {

namespace {

constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

bool isUTF8(std::string_view bytes) {
    try {
        json::writeCompact(json::Value(std::string(bytes)));
        return true;
    } catch (const json::EncodingError&) {
        return false;
    }
}

constexpr std::array<std::int8_t, 256> decodingTable() {
    std::array<std::int8_t, 256> table{};
    table.fill(-1);
    for (std::size_t i = 0; i < alphabet.size(); ++i)
        table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
    return table;
}

} // namespace

std::string base64Encoded(std::string_view bytes) {
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t count = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t group = 0;
        for (std::size_t j = 0; j < 3; ++j)
            group = (group << 8) | (j < count ? static_cast<unsigned char>(bytes[i + j]) : 0u);
        for (std::size_t j = 0; j < 4; ++j) text.push_back(j <= count ? alphabet[(group >> (18 - 6 * j)) & 0x3f] : '=');
    }
    return text;
}

std::optional<std::string> base64Decoded(std::string_view text) {
    static constexpr auto table = decodingTable();
    if (text.size() % 4 != 0) return std::nullopt;
    std::string bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        std::size_t padding = 0;
        std::uint32_t group = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            const char c = text[i + j];
            if (c == '=' && last && j >= 2) {
                ++padding;
                group <<= 6;
                continue;
            }
            const auto value = table[static_cast<unsigned char>(c)];
            if (value < 0 || padding > 0) return std::nullopt; // padding only at the very end
            group = (group << 6) | static_cast<std::uint32_t>(value);
        }
        for (std::size_t j = 0; j < 3 - padding; ++j)
            bytes.push_back(static_cast<char>((group >> (16 - 8 * j)) & 0xff));
    }
    return bytes;
}

json::Value dataValue(std::string_view bytes) {
    if (isUTF8(bytes)) return json::Value{{"$data", std::string(bytes)}};
    return json::Value{{"$base64", base64Encoded(bytes)}};
}

std::optional<std::string> asData(const json::Value& value) {
    if (!value.is_object() || value.size() != 1) return std::nullopt;
    if (const auto text = value.find("$data"); text != value.end() && text->is_string())
        return text->get<std::string>();
    if (const auto text = value.find("$base64"); text != value.end() && text->is_string())
        return base64Decoded(text->get_ref<const std::string&>());
    return std::nullopt;
}

} // namespace lumivale::defaults
