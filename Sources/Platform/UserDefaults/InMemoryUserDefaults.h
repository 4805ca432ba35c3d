// Test double of one preferences domain, held in memory; it can be told to fail its writes.
#pragma once

#include "Platform/UserDefaults/UserDefaults.h"

namespace lumivale::defaults {

class InMemoryUserDefaults final : public UserDefaults {
public:
    std::optional<json::Value> object(std::string_view key) const override {
        const auto member = values.find(key);
        if (member == values.end()) return std::nullopt;
        return *member;
    }
    json::Value dictionary() const override { return values; }
    void set(std::string_view key, json::Value value) override {
        if (failWrites) throw UserDefaultsError("writes fail");
        values[std::string(key)] = std::move(value);
    }
    void remove(std::string_view key) override {
        if (failWrites) throw UserDefaultsError("writes fail");
        values.erase(std::string(key));
    }

    json::Value values = json::Value::object();
    bool failWrites = false;
};

} // namespace lumivale::defaults
