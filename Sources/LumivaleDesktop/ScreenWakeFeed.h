// The screens waking, as logind tells it: the desktop raises the idle hint when it blanks the
// screens for the user's absence and lowers it when the user is back and they wake. logind sums
// the sessions' hints in its Manager's IdleHint and announces each change. A desktop that keeps no
// idle hint gives no such events; the controller's regular tick then reads the screens' effects.
#pragma once

#include "LumivaleDesktop/PropertiesChangedFeed.h"

namespace lumivale {

class ScreenWakeFeed final : public PropertiesChangedFeed {
public:
    // The system bus in the application; a private bus in tests.
    explicit ScreenWakeFeed(QDBusConnection connection);

protected:
    std::optional<std::string> describe(const QString& interface, const QVariantMap& changed,
                                        const QStringList& invalidated) const override;
};

} // namespace lumivale
