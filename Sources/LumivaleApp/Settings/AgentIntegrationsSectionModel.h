// The agent section of the Auto tab: one row per coding agent with its hook state, symbol, colour
// and buttons (acting at once through the controller), the last hook error, the stale timeout and
// the agent sessions the controller knows, working or idle as of the moment they are drawn.
#pragma once

#include "LumivaleApp/Settings/SettingsOptions.h"
#include "LumivaleApp/Views/StatusStyle.h"
#include "LumivaleController/ControllerState.h"
#include "LumivaleController/L10n/Localizer.h"

#include <optional>
#include <string>
#include <vector>

namespace lumivale::app {

class AgentIntegrationsSectionModel {
public:
    struct Button {
        enum class Action { install, uninstall };
        std::string textKey;
        Action action;
        bool prominent = false;
        friend bool operator==(const Button&, const Button&) = default;
    };
    struct AgentRow {
        AgentIntegration agent;
        std::string name;
        std::string statusText;
        std::string symbol;
        NamedColor color;
        bool showsTrustNote; // the agent asks the user to trust new hooks
        std::vector<Button> buttons;
    };
    struct SessionRow {
        std::string id;
        bool working;
        std::string title; // "claude · project"
        std::string stateText;
        Date lastEvent;
    };

    AgentIntegrationsSectionModel(ControllerEdits& controller, Localizer text)
        : controller_(controller), text_(std::move(text)) {}

    static std::string statusText(const IntegrationStatus& status, bool seen, const Localizer& text);
    std::vector<AgentRow> agentRows() const;
    void perform(AgentIntegration agent, Button::Action action);
    std::optional<std::string> errorLine() const;

    // 10 and 30 minutes, 1, 2 and 4 hours.
    static std::vector<PickerOption<double>> staleOptions(const Localizer& text);
    double staleTimeout() const { return controller_.settings().agentStaleTimeout; }
    void setStaleTimeout(double seconds);

    std::vector<SessionRow> sessionRows(Date now) const;
    // How long ago, in words of the application's language ("5 minutes ago").
    static std::string relativeTime(Date event, Date now, const Localizer& text);

private:
    ControllerEdits& controller_;
    Localizer text_;
};

} // namespace lumivale::app
