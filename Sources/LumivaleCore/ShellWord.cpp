#include "LumivaleCore/ShellWord.h"

#include <algorithm>
#include <array>

namespace lumivale {

namespace {

bool isShellSafe(char c) { return shellSafe.find(c) != std::string_view::npos; }

// Words that a shell reads as syntax when they stand where a command is expected.
constexpr std::array<std::string_view, 17> shellReservedWords{"case",   "coproc", "do",   "done",     "elif", "else",
                                                              "esac",   "fi",     "for",  "function", "if",   "in",
                                                              "select", "then",   "time", "until",    "while"};

// Made only of safe characters, yet still not read literally: "NAME=value" is an assignment and a
// reserved word is syntax. A leading "=" is expanded by zsh.
bool readSpecially(std::string_view text) {
    if (text.substr(0, text.find('/')).find('=') != std::string_view::npos) return true;
    return std::find(shellReservedWords.begin(), shellReservedWords.end(), text) != shellReservedWords.end();
}

} // namespace

std::string shellQuote(std::string_view text) {
    const bool bare = !text.empty() && text.front() != '-' && std::all_of(text.begin(), text.end(), isShellSafe) &&
                      !readSpecially(text);
    if (bare) return std::string(text);
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') quoted += "'\\''";
        else quoted += c;
    }
    quoted += '\'';
    return quoted;
}

} // namespace lumivale
