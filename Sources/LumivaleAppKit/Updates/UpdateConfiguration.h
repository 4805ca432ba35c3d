// Where the application looks for newer versions: a feed at an https URL with a real host, and the
// public key that signs what the feed lists.
#pragma once

#include <string>

namespace lumivale {

struct UpdateConfiguration {
    std::string feedURL;
    std::string publicEDKey; // passed on unchanged

    friend bool operator==(const UpdateConfiguration&, const UpdateConfiguration&) = default;
};

} // namespace lumivale
