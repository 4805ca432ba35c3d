// The programs a launcher script hands over to with `exec`: a desktop entry's Exec often names a
// small shell script that sets up the environment and execs the real binary, which is then what
// runs. Only the forms such scripts use are understood: variables assigned before the exec
// (plain text, other variables, `$(dirname …)`, `$(readlink -f …)`, `$(realpath …)` and
// `${name%/*}`, with `$0` being the path the script was started as), `exec` with its options, and
// an `env` with its assignments in front of the program. A command word that needs anything else
// names no program.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace lumivale::app::LauncherScript {

// Scripts longer than this are not launchers; their text is not read further.
inline constexpr std::size_t maximumLength = 64 * 1024;

// A launcher execs one program, or a few under conditions; more are not looked for.
inline constexpr std::size_t maximumTargets = 8;

// The program words of the script's exec commands, with their variables expanded, in order of
// appearance (at most maximumTargets): absolute paths, or bare names for a PATH search.
std::vector<std::string> execTargets(std::string_view script, const std::string& startedAs);

// Where the program of a command line starts: past an `env` at `at` with its options and
// assignments; `at` itself when that word is not `env`; words.size() when nothing follows.
std::size_t skipEnv(const std::vector<std::string>& words, std::size_t at = 0);

} // namespace lumivale::app::LauncherScript
