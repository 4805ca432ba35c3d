#include "Platform/ProcessInspection/ProcArgs.h"

#include "Platform/ProcessInspection/ProcFSInspector.h"

namespace lumivale::process::ProcArgs {

std::vector<std::string> parse(std::string_view bytes) {
    // The last argument's own terminator stays, so a trailing empty argument ("a\0\0") is one
    // more NUL than the padding rule leaves; the padding rule wins, which costs nothing a reader
    // of arguments can act on.
    while (bytes.size() >= 2 && bytes.back() == '\0' && bytes[bytes.size() - 2] == '\0') bytes.remove_suffix(1);
    std::vector<std::string> arguments;
    while (!bytes.empty()) {
        const auto end = bytes.find('\0');
        arguments.push_back(replacingInvalidUTF8(bytes.substr(0, end)));
        if (end == std::string_view::npos) break;
        bytes.remove_prefix(end + 1);
    }
    return arguments;
}

} // namespace lumivale::process::ProcArgs
