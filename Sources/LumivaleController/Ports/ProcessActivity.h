// The system activity the application holds while a session runs or a lease is held. Optional.
#pragma once

#include <string>

namespace lumivale {

class ProcessActivity {
public:
    virtual ~ProcessActivity() = default;

    // Begins the activity; does nothing while one is held. Called after every stop, end and
    // evaluation while a session is active or a lease is held.
    virtual void begin(const std::string& reason) = 0;
    // Ends the held activity; does nothing while none is held. Called at those moments otherwise.
    virtual void end() = 0;
};

} // namespace lumivale
