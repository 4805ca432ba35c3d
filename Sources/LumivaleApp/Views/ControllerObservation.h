// Redraws a view when the controller fields it shows change, for as long as the returned
// observation lives (a member of the view).
#pragma once

#include "LumivaleController/ControllerState.h"
#include "Platform/Observation/Observation.h"

#include <functional>
#include <initializer_list>
#include <set>

namespace lumivale::app {

inline Observation observeFields(ControllerState& controller, std::initializer_list<ControllerState::Field> fields,
                                 std::function<void()> redraw) {
    return controller.observe([fields = std::set(fields), redraw = std::move(redraw)](ControllerState::Field field) {
        if (fields.contains(field)) redraw();
    });
}

} // namespace lumivale::app
