// The Auto tab's watched-process list and grace period over the controller's settings. Names are
// stored trimmed of horizontal whitespace and lower-cased; a repeat is dropped. Each row carries
// a badge: handled through an agent's hooks, else running now, else none.
#pragma once

#include "LumivaleApp/Settings/SettingsOptions.h"
#include "LumivaleController/ControllerState.h"

#include <optional>
#include <string>
#include <vector>

namespace lumivale {
class Localizer;
} // namespace lumivale

namespace lumivale::app {

class AutoModeSettingsModel {
public:
    enum class Badge { none, viaHooks, running };

    explicit AutoModeSettingsModel(ControllerEdits& controller) : controller_(controller) {}

    const std::vector<std::string>& names() const { return controller_.settings().autoModeProcesses; }
    Badge badge(const std::string& name) const;

    // The text typed for a new name and the selected row: view state, kept here.
    std::string newName;
    std::optional<std::string> selection;

    bool canAdd() const;
    // Appends the typed name (trimmed, lower-cased) unless empty or listed, then empties the field
    // unless the name was empty.
    void add();
    // Removes every entry equal to the name; clears the selection when it was that name.
    void remove(const std::string& name);
    // The delete command on rows: by position, leaving the selection alone.
    void removeAt(std::vector<std::size_t> positions);
    void reset();

    // None, 1, 2, 5, 10 and 30 minutes.
    static std::vector<PickerOption<double>> graceOptions(const Localizer& text);
    double gracePeriod() const { return controller_.settings().autoModeGracePeriod; }
    void setGracePeriod(double seconds);

    ControllerEdits& controller() const { return controller_; }

private:
    ControllerEdits& controller_;
};

} // namespace lumivale::app
