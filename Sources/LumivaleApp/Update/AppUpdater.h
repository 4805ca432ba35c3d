// The views' handle on update checks. Without a valid update configuration there is no checker:
// the application then offers no update functions, the automatic-check flag stays false and
// writing it changes only the property.
#pragma once

#include "LumivaleApp/Update/UpdateChecker.h"

#include <functional>
#include <memory>

namespace lumivale::app {

class AppUpdater {
public:
    // `checker` is absent when the build has no valid update configuration.
    explicit AppUpdater(std::unique_ptr<UpdateChecker> checker);

    bool hasChecker() const { return checker_ != nullptr; }
    bool automaticallyChecks() const { return automaticallyChecks_; }
    // Observers hear of a real change only; a checker gets the value on every write.
    void setAutomaticallyChecks(bool on);
    void checkForUpdates();

    // Called after each change of automaticallyChecks (one observer: the view that shows it).
    void onChange(std::function<void()> observer) { observer_ = std::move(observer); }

private:
    std::unique_ptr<UpdateChecker> checker_;
    bool automaticallyChecks_ = false;
    std::function<void()> observer_;
};

} // namespace lumivale::app
