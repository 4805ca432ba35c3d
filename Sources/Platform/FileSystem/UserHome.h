// The current user's home folder.
#pragma once

#include <filesystem>

namespace lumivale {

// UserFolders::current().home: $HOME when set and absolute, else the password database's entry,
// else a path that cannot be written (so that a later write fails with a clear error).
std::filesystem::path currentUserHome();

} // namespace lumivale
