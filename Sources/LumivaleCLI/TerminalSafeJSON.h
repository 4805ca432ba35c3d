// JSON text that is safe to print on a terminal: besides the control characters that JSON escapes
// anyway, the characters a terminal acts on (DEL; the C1 controls, of which U+009B starts an escape
// sequence on many terminals; the bidirectional overrides and isolates, which reorder what is
// shown; the line and paragraph separators) are written as \u escapes. The value stays the same.
#pragma once

#include <string>
#include <string_view>

namespace lumivale::cli {

// The same JSON text with those characters escaped. The input must be valid UTF-8, as every JSON
// writer's output is; such characters can only occur inside strings there.
std::string terminalSafeJSON(std::string_view json);

} // namespace lumivale::cli
