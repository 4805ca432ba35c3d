#include "Platform/FileSystem/UserHome.h"

#include "Platform/FileSystem/UserFolders.h"

namespace lumivale {

std::filesystem::path currentUserHome() { return UserFolders::current().home; }

} // namespace lumivale
