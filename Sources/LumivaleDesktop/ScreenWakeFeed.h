// The screens waking, as logind tells it: the desktop raises its session's idle hint when it blanks
// the screens for the user's absence and lowers it when the user is back and they wake. Only this
// session's hint counts: logind's Manager sums the hints of all sessions, so another user's busy
// session would hide this one's blanking and announce a waking that did not happen. A desktop that
// keeps no idle hint, or a process outside any session, gives no such events; the controller's
// regular tick then reads the screens' effects.
#pragma once

#include "LumivaleDesktop/PropertiesChangedFeed.h"

#include <QString>

#include <sys/types.h>

namespace lumivale {

class ScreenWakeFeed final : public PropertiesChangedFeed {
public:
    // Which logind session is this one: the session named `sessionID` ($XDG_SESSION_ID) when
    // there is one, else the session of process `pid` (ours).
    struct ThisSession {
        QString sessionID;
        pid_t pid = 0;
    };

    // The system bus in the application; a private bus in tests.
    ScreenWakeFeed(QDBusConnection connection, ThisSession session);

    // Asks logind for the session's object first (it answers from memory; the wait is bounded).
    void start(Changed changed) override;

protected:
    std::optional<std::string> describe(const QString& interface, const QVariantMap& changed,
                                        const QStringList& invalidated) const override;

private:
    ThisSession session_;
    bool sessionFound_ = false;
};

} // namespace lumivale
