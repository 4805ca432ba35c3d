// Reads the JSON that an agent writes to its hook command's standard input. The agent waits for the
// hook, so reading ends as soon as one whole object or array has arrived (some agents keep the input
// open), and is bounded in size and in time: an input that neither completes nor ends, or one larger
// than the limit, gives nothing instead of holding the agent up.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace lumivale::cli {

inline constexpr std::size_t maximumHookInputSize = 64 * 1024 * 1024;
inline constexpr double hookInputTimeout = 3.0; // seconds

// The first object or array of the input, as soon as its closing bracket arrives; for an input that
// starts with anything else, everything up to end of file. Absent for a terminal (nobody pipes an
// input), for a descriptor that cannot be read, when neither comes within `timeoutSeconds`, or when
// the input exceeds `maxBytes` (the rest of the value is still drained so the agent's write does not
// fail).
std::optional<std::string> readHookInput(int fd, std::size_t maxBytes = maximumHookInputSize,
                                         double timeoutSeconds = hookInputTimeout);

} // namespace lumivale::cli
