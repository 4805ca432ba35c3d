// The choices the settings pickers offer and how a stored value finds its choice: a value that is
// not among them (edited by hand, or older) selects nothing and stays stored until the user picks.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace lumivale::app {

template <class T> struct PickerOption {
    T value;
    std::string text;
};

template <class T>
std::optional<std::size_t> selectedOption(const std::vector<PickerOption<T>>& options, const T& value) {
    const auto found = std::find_if(options.begin(), options.end(),
                                    [&](const PickerOption<T>& option) { return option.value == value; });
    if (found == options.end()) return std::nullopt;
    return std::size_t(found - options.begin());
}

} // namespace lumivale::app
