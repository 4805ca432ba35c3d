// The desktop's colour scheme from the settings portal (org.freedesktop.portal.Settings,
// org.freedesktop.appearance color-scheme: 0 no preference, 1 prefer dark, 2 prefer light), read
// once without blocking and followed through the portal's SettingChanged signal.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QObject>

#include <cstdint>
#include <functional>
#include <optional>

namespace lumivale {

class AppearancePortal final : public QObject {
    Q_OBJECT

public:
    using Changed = std::function<void(std::optional<std::uint32_t> colorScheme)>;

    // `changed` runs on every new value, absent where the portal does not answer.
    AppearancePortal(QDBusConnection connection, Changed changed);

    std::optional<std::uint32_t> colorScheme() const { return colorScheme_; }

    // The number inside a portal answer, which nests it in one or two variants; absent otherwise.
    static std::optional<std::uint32_t> unwrap(const QVariant& value);

private slots:
    void settingChanged(const QDBusMessage& message);

private:
    void read(const QString& method);
    void set(std::optional<std::uint32_t> colorScheme);

    QDBusConnection connection_;
    Changed changed_;
    std::optional<std::uint32_t> colorScheme_;
};

} // namespace lumivale
