// The desktop actions' way to the application's controller: a weak reference that the composition
// sets once the controller exists. While it is absent or the controller is gone, every action
// answers that the application is not running; the actions never keep the controller alive.
#pragma once

#include <memory>

namespace lumivale {
class AppController;
} // namespace lumivale

namespace lumivale::app {

class IntentBridge {
public:
    void setController(std::weak_ptr<AppController> controller) { controller_ = std::move(controller); }
    std::shared_ptr<AppController> controller() const { return controller_.lock(); }

private:
    std::weak_ptr<AppController> controller_;
};

} // namespace lumivale::app
