// The kernel's argument buffer of a process (/proc/<pid>/cmdline): the arguments, argv[0] first,
// each ended by a NUL byte.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace lumivale::process::ProcArgs {

// The most of the buffer that is read: the argument space of a program on the systems we run on
// is far smaller unless its stack limit was raised, and a process must not make a reader of its
// arguments allocate without bound.
inline constexpr std::size_t maxBytes = 1024 * 1024;

// The arguments, invalid UTF-8 replaced. An empty argument stays an empty string; a last
// argument without its NUL runs to the end of the buffer; the run of NUL bytes that a process
// leaves behind when it shortens its own title is padding, not arguments.
std::vector<std::string> parse(std::string_view bytes);

} // namespace lumivale::process::ProcArgs
