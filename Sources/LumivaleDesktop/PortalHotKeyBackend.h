// The global hot key through the desktop portal's GlobalShortcuts interface (Wayland sessions whose
// desktop offers it): a session with one shortcut, bound with Alt+Super+L as the preferred trigger.
// The desktop may ask the user to confirm or change the trigger, so binding finishes later; a
// refusal then is logged and leaves the shortcut doing nothing, like a combination held elsewhere.
#pragma once

#include "LumivaleAppKit/HotKey/HotKeyBackend.h"
#include "Platform/SystemLog/Logger.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>
#include <QVariantMap>

#include <memory>

namespace lumivale {

class PortalHotKeyBackend final : public QObject, public HotKeyBackend {
    Q_OBJECT

public:
    static constexpr const char* shortcutID = "toggle";

    // The session bus in the application.
    PortalHotKeyBackend(QDBusConnection connection, std::shared_ptr<LogSink> logSink = nullptr);
    ~PortalHotKeyBackend() override;
    // Whether the portal offers GlobalShortcuts on this connection (one short call).
    static bool isOffered(const QDBusConnection& connection);
    // The session bus's portal when it offers global shortcuts; null otherwise.
    static std::shared_ptr<PortalHotKeyBackend> fromSession();

    bool grab(const KeyCombination& combination, std::function<void()> pressed) override;
    void release() override;
    std::string name() const override { return "portal"; }

    // The trigger text the portal expects for a combination, in the freedesktop shortcut format: "ALT+LOGO+l".
    static QString triggerText(const KeyCombination& combination);

private slots:
    void sessionCreated(uint response, const QVariantMap& results);
    void shortcutsBound(uint response, const QVariantMap& results);
    void activated(const QDBusObjectPath& session, const QString& shortcut, qulonglong timestamp,
                   const QVariantMap& options);

private:
    // The object path of the request the portal answers for a handle token.
    QString requestPath(const QString& token) const;
    bool watchResponse(const QString& token, const char* slot);

    QDBusConnection connection_;
    Logger logger_;
    std::function<void()> pressed_;
    QString trigger_;
    QString session_;
};

} // namespace lumivale
