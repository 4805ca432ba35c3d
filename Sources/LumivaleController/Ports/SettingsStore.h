// Where the user's settings are kept between runs.
#pragma once

#include "LumivaleCore/Settings.h"

namespace lumivale {

class SettingsStore {
public:
    virtual ~SettingsStore() = default;

    // Called once, by the controller's constructor; the controller validates the result again.
    // Never fails: unreadable or undecodable data gives the defaults.
    virtual Settings load() = 0;
    // Called with the complete record whenever the controller's settings change; the record is
    // stored as given (not validated), and a later load() returns it. Never fails visibly: a write
    // that cannot be done is dropped.
    virtual void save(const Settings& settings) = 0;
};

} // namespace lumivale
