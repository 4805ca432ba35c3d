// Changes of the active power profile (power-profiles-daemon, under its current and its older bus
// name), which switch the low-power mode the controller reads.
#pragma once

#include "LumivaleDesktop/PropertiesChangedFeed.h"

namespace lumivale {

class PowerProfileFeed final : public PropertiesChangedFeed {
public:
    // The system bus in the application; a private bus in tests.
    explicit PowerProfileFeed(QDBusConnection connection);

protected:
    std::optional<std::string> describe(const QString& interface, const QVariantMap& changed,
                                        const QStringList& invalidated) const override;
};

} // namespace lumivale
