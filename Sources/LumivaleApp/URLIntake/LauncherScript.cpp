#include "LumivaleApp/URLIntake/LauncherScript.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <optional>

namespace lumivale::app::LauncherScript {

namespace {

using Variables = std::map<std::string, std::string, std::less<>>;

// Command substitutions inside command substitutions, as deep as "$(dirname "$(readlink -f "$0")")".
constexpr int maximumDepth = 4;

// Quotes and parentheses nested deeper than this are not read (the scanners recurse).
constexpr int maximumNesting = 16;

// The scanners below return the index just past the construct that starts at `i`, or the text's
// end when it is not closed or nests too deep.
std::size_t pastParenthesis(std::string_view text, std::size_t i, int nesting = 0);

std::size_t pastSingleQuote(std::string_view text, std::size_t i) {
    const auto close = text.find('\'', i + 1);
    return close == std::string_view::npos ? text.size() : close + 1;
}

std::size_t pastBacktick(std::string_view text, std::size_t i) {
    for (std::size_t j = i + 1; j < text.size(); ++j) {
        if (text[j] == '\\') ++j;
        else if (text[j] == '`') return j + 1;
    }
    return text.size();
}

std::size_t pastDoubleQuote(std::string_view text, std::size_t i, int nesting = 0) {
    if (nesting > maximumNesting) return text.size();
    for (std::size_t j = i + 1; j < text.size();) {
        const char c = text[j];
        if (c == '\\') j += 2;
        else if (c == '"') return j + 1;
        else if (c == '$' && j + 1 < text.size() && text[j + 1] == '(') j = pastParenthesis(text, j + 1, nesting + 1);
        else if (c == '`') j = pastBacktick(text, j);
        else ++j;
    }
    return text.size();
}

std::size_t pastParenthesis(std::string_view text, std::size_t i, int nesting) {
    if (nesting > maximumNesting) return text.size();
    for (std::size_t j = i + 1; j < text.size();) {
        const char c = text[j];
        if (c == '\\') j += 2;
        else if (c == '\'') j = pastSingleQuote(text, j);
        else if (c == '"') j = pastDoubleQuote(text, j, nesting + 1);
        else if (c == '(') j = pastParenthesis(text, j, nesting + 1);
        else if (c == ')') return j + 1;
        else ++j;
    }
    return text.size();
}

// The simple commands of a script as lists of words, each word as written (quotes and expansions
// kept). Commands end at line breaks, ";", "&", "|" and parentheses; comments are dropped.
std::vector<std::vector<std::string>> commands(std::string_view text) {
    std::vector<std::vector<std::string>> result;
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    const auto endWord = [&] {
        if (inWord) words.push_back(std::move(word));
        word.clear();
        inWord = false;
    };
    const auto endCommand = [&] {
        endWord();
        if (!words.empty()) result.push_back(std::move(words));
        words.clear();
    };
    const auto take = [&](std::size_t from, std::size_t to) {
        word.append(text.substr(from, to - from));
        inWord = true;
        return to;
    };
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '\\' && i + 1 < text.size() && text[i + 1] == '\n') i += 2; // a continued line
        else if (c == '\\') i = take(i, std::min(i + 2, text.size()));
        else if (c == ' ' || c == '\t' || c == '\r') endWord(), ++i;
        else if (c == '\n' || c == ';' || c == '&' || c == '|' || c == '(' || c == ')') endCommand(), ++i;
        else if (c == '#' && !inWord) i = std::min(text.find('\n', i), text.size());
        else if (c == '\'') i = take(i, pastSingleQuote(text, i));
        else if (c == '"') i = take(i, pastDoubleQuote(text, i));
        else if (c == '`') i = take(i, pastBacktick(text, i));
        else if (c == '$' && i + 1 < text.size() && text[i + 1] == '(') i = take(i, pastParenthesis(text, i + 1));
        else i = take(i, i + 1);
    }
    endCommand();
    return result;
}

bool isNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool isNameCharacter(char c) { return isNameStart(c) || (c >= '0' && c <= '9'); }
bool isName(std::string_view text) {
    return !text.empty() && isNameStart(text.front()) && std::all_of(text.begin(), text.end(), isNameCharacter);
}

// "NAME=value" as written: the position of "=", or npos.
std::size_t assignment(std::string_view word) {
    const auto equals = word.find('=');
    return equals != std::string_view::npos && isName(word.substr(0, equals)) ? equals : std::string_view::npos;
}

std::string_view lastComponent(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string directoryName(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::optional<std::string> expand(std::string_view word, const Variables& variables, int depth);

// `dirname X`, `readlink -f X` (or -e, -m) and `realpath X`: what a launcher runs to find itself.
std::optional<std::string> substitute(std::string_view command, const Variables& variables, int depth) {
    if (depth > maximumDepth) return std::nullopt;
    const auto parsed = commands(command);
    if (parsed.size() != 1) return std::nullopt;
    std::vector<std::string> words;
    for (const auto& raw : parsed.front()) {
        auto word = expand(raw, variables, depth + 1);
        if (!word) return std::nullopt;
        words.push_back(std::move(*word));
    }
    std::optional<std::string> operand;
    bool canonical = false;
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string_view word = words[i];
        if (word.size() > 1 && word.front() == '-') {
            // readlink's -f, -e and -m (alone or among other letters) resolve every link in the path.
            if (word.starts_with("--canonicalize") ||
                (word[1] != '-' && word.find_first_of("fem") != std::string_view::npos))
                canonical = true;
        } else if (operand) {
            return std::nullopt; // one operand only
        } else {
            operand = words[i];
        }
    }
    if (!operand) return std::nullopt;
    const auto program = lastComponent(words.front());
    if (program == "dirname") return directoryName(*operand);
    if (program == "realpath" || (program == "readlink" && canonical)) {
        std::error_code error;
        auto resolved = std::filesystem::weakly_canonical(*operand, error);
        if (error) return std::nullopt;
        return resolved.string();
    }
    return std::nullopt;
}

// "$NAME", "${NAME}", "${NAME%/*}" and "$(…)" at `i` (a "$"); appends the value and returns the
// index past the expansion, or npos for anything else.
std::size_t expandDollar(std::string_view word, std::size_t i, const Variables& variables, int depth,
                         std::string& out) {
    const auto lookup = [&](std::string_view name) -> const std::string* {
        const auto found = variables.find(name);
        return found == variables.end() ? nullptr : &found->second;
    };
    if (i + 1 >= word.size()) return std::string_view::npos;
    const char next = word[i + 1];
    if (next == '(') {
        const auto end = pastParenthesis(word, i + 1);
        if (end > word.size() || word[end - 1] != ')') return std::string_view::npos;
        const auto value = substitute(word.substr(i + 2, end - 1 - (i + 2)), variables, depth);
        if (!value) return std::string_view::npos;
        out += *value;
        return end;
    }
    if (next == '{') {
        const auto close = word.find('}', i + 2);
        if (close == std::string_view::npos) return std::string_view::npos;
        auto inner = word.substr(i + 2, close - i - 2);
        const bool directory = inner.ends_with("%/*");
        if (directory) inner.remove_suffix(3);
        const auto* value = (isName(inner) || inner == "0") ? lookup(inner) : nullptr;
        if (value == nullptr) return std::string_view::npos;
        out += directory ? directoryName(*value) : *value;
        return close + 1;
    }
    std::size_t end = i + 1;
    if (next == '0') ++end;
    else
        while (end < word.size() && isNameCharacter(word[end]) && (end > i + 1 || isNameStart(word[end]))) ++end;
    const auto* value = end > i + 1 ? lookup(word.substr(i + 1, end - i - 1)) : nullptr;
    if (value == nullptr) return std::string_view::npos;
    out += *value;
    return end;
}

// The word with its quotes removed and its expansions done; absent when it needs anything this
// reader does not know.
std::optional<std::string> expand(std::string_view word, const Variables& variables, int depth) {
    std::string out;
    bool quoted = false; // inside double quotes
    for (std::size_t i = 0; i < word.size();) {
        const char c = word[i];
        if (c == '"') {
            quoted = !quoted;
            ++i;
        } else if (c == '\'' && !quoted) {
            const auto end = pastSingleQuote(word, i);
            if (end > word.size() || word[end - 1] != '\'' || end == i + 1) return std::nullopt;
            out.append(word.substr(i + 1, end - i - 2));
            i = end;
        } else if (c == '\\') {
            if (i + 1 >= word.size()) return std::nullopt;
            const char escaped = word[i + 1];
            if (quoted && std::string_view("$`\"\\").find(escaped) == std::string_view::npos) out += '\\';
            out += escaped;
            i += 2;
        } else if (c == '$') {
            i = expandDollar(word, i, variables, depth, out);
            if (i == std::string_view::npos) return std::nullopt;
        } else if (c == '`') {
            const auto end = pastBacktick(word, i);
            if (end > word.size() || word[end - 1] != '`' || end == i + 1) return std::nullopt;
            const auto value = substitute(word.substr(i + 1, end - i - 2), variables, depth);
            if (!value) return std::nullopt;
            out += *value;
            i = end;
        } else {
            out += c;
            ++i;
        }
    }
    if (quoted) return std::nullopt;
    return out;
}

void assign(std::string_view word, std::size_t equals, Variables& variables) {
    const std::string name(word.substr(0, equals));
    if (auto value = expand(word.substr(equals + 1), variables, 0)) variables[name] = std::move(*value);
    else variables.erase(name); // unknown from here on
}

} // namespace

std::size_t skipEnv(const std::vector<std::string>& words, std::size_t at) {
    if (at >= words.size() || lastComponent(words[at]) != "env") return at;
    constexpr std::array<std::string_view, 4> withValue{"-u", "--unset", "-C", "--chdir"};
    for (std::size_t i = at + 1; i < words.size(); ++i) {
        const std::string_view word = words[i];
        if (word == "--") return i + 1;
        // The program of "-S 'program arguments'" is inside its string: none that can be named.
        if (word == "-S" || word.starts_with("--split-string")) return words.size();
        if (std::find(withValue.begin(), withValue.end(), word) != withValue.end()) ++i;
        else if (word.size() > 1 && word.front() == '-') continue;
        else if (assignment(word) == std::string_view::npos) return i;
    }
    return words.size();
}

std::vector<std::string> execTargets(std::string_view script, const std::string& startedAs) {
    constexpr std::array<std::string_view, 10> reserved{"if",    "then",  "else", "elif", "do",
                                                        "while", "until", "!",    "{",    "}"};
    constexpr std::array<std::string_view, 5> declarations{"export", "readonly", "local", "declare", "typeset"};
    Variables variables{{"0", startedAs}};
    std::vector<std::string> targets;
    for (const auto& words : commands(script.substr(0, maximumLength))) {
        std::size_t k = 0;
        while (k < words.size() && std::find(reserved.begin(), reserved.end(), words[k]) != reserved.end()) ++k;
        std::vector<std::string_view> prefix; // assignments for this command only, or for the script
        while (k < words.size() && assignment(words[k]) != std::string_view::npos) prefix.push_back(words[k++]);
        if (k == words.size()) {
            for (const auto word : prefix) assign(word, assignment(word), variables);
            continue;
        }
        if (std::find(declarations.begin(), declarations.end(), words[k]) != declarations.end()) {
            for (++k; k < words.size(); ++k)
                if (const auto equals = assignment(words[k]); equals != std::string_view::npos)
                    assign(words[k], equals, variables);
            continue;
        }
        if (words[k] == "unset") {
            for (++k; k < words.size(); ++k) variables.erase(words[k]);
            continue;
        }
        if (words[k] != "exec") continue;
        for (++k; k < words.size() && words[k].size() > 1 && words[k].front() == '-'; ++k)
            if (words[k] == "-a") ++k; // the name to run it under
        if (k < words.size()) {
            const auto program = expand(words[k], variables, 0);
            if (program && lastComponent(*program) == "env") {
                std::vector<std::string> rest(words.begin() + static_cast<std::ptrdiff_t>(k), words.end());
                rest.front() = *program;
                k += skipEnv(rest);
            }
        }
        if (k >= words.size()) continue;
        if (auto program = expand(words[k], variables, 0); program && !program->empty())
            targets.push_back(std::move(*program));
        if (targets.size() == maximumTargets) break;
    }
    return targets;
}

} // namespace lumivale::app::LauncherScript
