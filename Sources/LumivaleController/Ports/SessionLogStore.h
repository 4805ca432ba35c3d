// Where the history of finished holds is kept between runs.
#pragma once

#include "LumivaleCore/SessionLog.h"

namespace lumivale {

class SessionLogStore {
public:
    virtual ~SessionLogStore() = default;

    // Called once, by the controller's constructor. Never fails: a missing or unreadable history
    // gives an empty log.
    virtual SessionLog load() = 0;
    // Called with the whole log after every appended entry and after the history is cleared; a
    // later load() returns it. Never fails visibly: a write that cannot be done is dropped.
    virtual void save(const SessionLog& log) = 0;
};

} // namespace lumivale
