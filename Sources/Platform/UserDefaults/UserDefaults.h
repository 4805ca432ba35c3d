// One preferences domain of the user: keys with JSON values, read by the application and by the
// user's other processes. Byte data is kept as a tagged value (see DataValue.h).
#pragma once

#include "Platform/JSONCoding/JSONRecord.h"

#include <optional>
#include <stdexcept>
#include <string_view>

namespace lumivale::defaults {

// A domain could not be written; the message names the file and the system's reason.
class UserDefaultsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class UserDefaults {
public:
    virtual ~UserDefaults() = default;

    // The value stored under the key; absent when there is none or the domain cannot be read.
    virtual std::optional<json::Value> object(std::string_view key) const = 0;
    // Every key with its value, as one JSON object (empty when the domain cannot be read).
    virtual json::Value dictionary() const = 0;

    // Throw UserDefaultsError when the domain cannot be written.
    virtual void set(std::string_view key, json::Value value) = 0;
    virtual void remove(std::string_view key) = 0;
    // Replaces the whole domain with the keys of a JSON object. This default sets and removes key
    // by key; a store that can replace the domain in one step does so.
    virtual void setDictionary(const json::Value& dictionary) {
        const auto current = this->dictionary();
        for (const auto& [key, value] : current.items())
            if (!dictionary.contains(key)) remove(key);
        for (const auto& [key, value] : dictionary.items()) set(key, value);
    }
};

} // namespace lumivale::defaults
