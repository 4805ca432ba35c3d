// The user's settings as JSON bytes under "settings.v1" in the application's preferences domain,
// where the command-line tool reads them too. Never fails: an unreadable value gives the defaults,
// a write that cannot be done is dropped and logged.
#pragma once

#include "LumivaleAppKit/Stores/WriteFailureLog.h"
#include "LumivaleController/Ports/SettingsStore.h"
#include "LumivaleCore/Settings.h"

#include <memory>

namespace lumivale::defaults {
class UserDefaults;
} // namespace lumivale::defaults

namespace lumivale {

class UserDefaultsSettingsStore final : public SettingsStore {
public:
    // Null defaults (no configuration folder known) load the defaults and drop every save.
    explicit UserDefaultsSettingsStore(std::shared_ptr<defaults::UserDefaults> defaults,
                                       std::shared_ptr<LogSink> logSink = nullptr);

    // The stored record, validated; the validated defaults when there is none or it does not decode.
    Settings load() override;
    // Stores the record as given (not validated), compact JSON.
    void save(const Settings& settings) override;

private:
    std::shared_ptr<defaults::UserDefaults> defaults_;
    WriteFailureLog failures_;
};

} // namespace lumivale
