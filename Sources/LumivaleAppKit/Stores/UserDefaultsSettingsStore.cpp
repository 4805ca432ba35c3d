#include "LumivaleAppKit/Stores/UserDefaultsSettingsStore.h"

#include "LumivaleAppKit/Stores/StoreLogging.h"
#include "LumivaleCore/SettingsCoding.h"
#include "LumivaleIntegrations/SharedSettings.h"
#include "Platform/SystemError/ErrnoText.h"
#include "Platform/UserDefaults/DataValue.h"

namespace lumivale {

UserDefaultsSettingsStore::UserDefaultsSettingsStore(std::shared_ptr<defaults::UserDefaults> defaults,
                                                     std::shared_ptr<LogSink> logSink)
    : defaults_(std::move(defaults)), failures_(storesLogger(std::move(logSink))) {}

Settings UserDefaultsSettingsStore::load() { return SharedSettings::load(defaults_.get()); }

void UserDefaultsSettingsStore::save(const Settings& settings) {
    std::optional<std::string> error;
    if (!defaults_) {
        error = failedTo("save", "the settings", "the user's configuration folder is unknown");
    } else {
        try {
            defaults_->set(SharedSettings::key, defaults::dataValue(json::writeCompact(toJSON(settings))));
        } catch (const json::EncodingError& failure) {
            error = failedTo("encode", "the settings", failure.what());
        } catch (const defaults::UserDefaultsError& failure) {
            error = failure.what();
        }
    }
    failures_.record(error, "the settings");
}

} // namespace lumivale
