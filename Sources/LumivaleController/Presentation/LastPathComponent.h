// The last component of a slash-separated path, trailing slashes ignored ("/a/b/" gives "b",
// "/" gives "/", "" gives "").
#pragma once

#include <string>
#include <string_view>

namespace lumivale {

inline std::string lastPathComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    if (path == "/") return std::string(path);
    const auto cut = path.rfind('/');
    return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

} // namespace lumivale
