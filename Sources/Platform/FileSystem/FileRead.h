// Reading one of the user's files whole: what every reader of such a file needs to tell apart.
#pragma once

#include "Platform/FileSystem/FileSystem.h"

#include <cstddef>
#include <filesystem>
#include <string>

namespace lumivale {

// `odd`: something is at the path that is no regular file of a bounded size (a FIFO, a device, a
// huge file), refused without waiting on it; `failed`: the system refused to read it.
enum class ReadStatus { ok, missing, odd, failed };

struct FileRead {
    ReadStatus status = ReadStatus::missing;
    std::string bytes;  // when ok
    std::string reason; // when odd or failed
};

// readRegularFile sorted into the cases above.
FileRead readBounded(FileSystem& files, const std::filesystem::path& path, std::size_t maxBytes);

} // namespace lumivale
