#include "LumivaleApp/Views/HelperInstall.h"

#include <algorithm>

namespace lumivale::app::HelperInstall {

namespace {

bool needsNoQuoting(char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("_@%+=:,./-").find(c) != std::string_view::npos;
}

} // namespace

std::string quote(std::string_view word) {
    if (!word.empty() && std::all_of(word.begin(), word.end(), needsNoQuoting)) return std::string(word);
    std::string quoted = "'";
    for (const char c : word) {
        if (c == '\'') quoted += "'\\''";
        else quoted += c;
    }
    quoted += '\'';
    return quoted;
}

std::string installCommand(const std::optional<InstallFiles>& files) {
    if (!files) return std::string(buildTreeCommand);
    return "sudo " + quote(files->script.native()) + " " + quote(files->helper.native());
}

} // namespace lumivale::app::HelperInstall
