// The text rules of freedesktop.org desktop entries that launch at login needs: the Exec line's
// quoting of arguments, the escapes of string values, and reading the keys of the main group back.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumivale::DesktopEntry {

// Escapes a value of type string: "\\" for a backslash, "\n", "\t", "\r" for those controls, and
// "\s" for a leading space (which the reader would otherwise drop).
std::string escapedString(std::string_view value);
// The reverse of escapedString; unknown escapes are kept as written.
std::string unescapedString(std::string_view value);

// One argument of an Exec line before string escaping: quoted in double quotes when it holds a
// reserved character, with '"', '`', '$' and '\' escaped inside the quotes; every "%" doubled, since
// a single "%" starts a field code.
std::string quotedExecArgument(std::string_view argument);
// The whole Exec value (string escapes applied), arguments separated by one blank.
std::string execValue(const std::vector<std::string>& arguments);

// Whether a value can go into a desktop entry at all: valid UTF-8 without controls other than
// tab, newline and carriage return.
bool isRepresentable(std::string_view value);

// The keys and unescaped values of the "[Desktop Entry]" group; absent when the text has no such
// group. Localized keys ("Name[cs]") are kept under their full names; the last of repeated keys wins.
std::optional<std::map<std::string, std::string>> mainGroup(std::string_view text);
// The same for any group of a file in this format (mimeapps.list's "Default Applications").
std::optional<std::map<std::string, std::string>> group(std::string_view text, std::string_view name);

// The value of a localestring key ("Name") for a messages locale ("cs_CZ.UTF-8@euro"), looked up in
// the order freedesktop.org gives: key[lang_COUNTRY@MODIFIER], key[lang_COUNTRY], key[lang@MODIFIER],
// key[lang], then the key itself; the encoding plays no part. An empty value counts as missing.
// For "C", "POSIX" or no locale, only the key itself.
std::optional<std::string> localizedValue(const std::map<std::string, std::string>& group, std::string_view key,
                                          std::string_view messagesLocale);

// The arguments of an Exec value (string escapes already undone): split at blanks, double-quoted
// arguments with their backslash escapes undone; field codes are left as written. Absent when a
// quote is not closed.
std::optional<std::vector<std::string>> execArguments(std::string_view exec);

} // namespace lumivale::DesktopEntry
