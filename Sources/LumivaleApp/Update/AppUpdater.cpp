#include "LumivaleApp/Update/AppUpdater.h"

namespace lumivale::app {

AppUpdater::AppUpdater(std::unique_ptr<UpdateChecker> checker)
    : checker_(std::move(checker)), automaticallyChecks_(checker_ && checker_->automaticallyChecks()) {}

void AppUpdater::setAutomaticallyChecks(bool on) {
    const bool changed = on != automaticallyChecks_;
    automaticallyChecks_ = on;
    if (checker_) checker_->setAutomaticallyChecks(on);
    if (changed && observer_) observer_();
}

void AppUpdater::checkForUpdates() {
    if (checker_) checker_->checkForUpdates();
}

} // namespace lumivale::app
