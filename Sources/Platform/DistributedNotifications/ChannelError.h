// The error of setting up the receiving end of the session channel; the message names the path and
// the system's reason.
#pragma once

#include <stdexcept>

namespace lumivale::notifications {

class ChannelError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace lumivale::notifications
