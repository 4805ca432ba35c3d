// Redraws a view when the controller fields it shows change, for as long as the view lives.
#pragma once

#include "LumivaleController/AppController.h"

#include <functional>
#include <initializer_list>
#include <set>

namespace lumivale::app {

class ControllerObservation {
public:
    ControllerObservation(AppController& controller, std::initializer_list<AppController::Field> fields,
                          std::function<void()> redraw)
        : controller_(controller),
          id_(controller.observe([fields = std::set(fields), redraw = std::move(redraw)](AppController::Field field) {
              if (fields.contains(field)) redraw();
          })) {}
    ~ControllerObservation() { controller_.removeObserver(id_); }
    ControllerObservation(const ControllerObservation&) = delete;
    ControllerObservation& operator=(const ControllerObservation&) = delete;

private:
    AppController& controller_;
    AppController::ObserverID id_;
};

} // namespace lumivale::app
