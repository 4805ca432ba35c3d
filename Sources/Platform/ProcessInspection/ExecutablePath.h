// The executable path the kernel gives for a process (/proc/<pid>/exe).
#pragma once

#include <string_view>

namespace lumivale::process {

// Linux marks the executable of a process whose file was replaced or removed while it runs (a
// package upgrade) with " (deleted)"; the process still runs the program of that path, and the
// path now names the file that took its place.
constexpr std::string_view withoutReplacedMark(std::string_view path) {
    constexpr std::string_view mark = " (deleted)";
    if (path.size() > mark.size() && path.ends_with(mark)) path.remove_suffix(mark.size());
    return path;
}

} // namespace lumivale::process
