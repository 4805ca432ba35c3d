// What logind says about the session going away: the announcement that the system powers off
// (PrepareForShutdown), and at a quit request whether this process's session is closing (log-out)
// or the system is preparing to shut down. Without a system bus it reports nothing and never blocks
// longer than a short reply time-out.
#pragma once

#include <QObject>

#include <functional>

namespace lumivale::app {

class LogindSessionWatch final : public QObject {
    Q_OBJECT

public:
    // `onPowerOff` runs on the main thread when logind announces a shut-down or reboot.
    explicit LogindSessionWatch(std::function<void()> onPowerOff, QObject* parent = nullptr);

    // Asks logind synchronously (no event loop runs meanwhile), within 500 ms.
    bool sessionEnding() const;

private slots:
    void prepareForShutdown(bool starting);

private:
    std::function<void()> onPowerOff_;
};

} // namespace lumivale::app
