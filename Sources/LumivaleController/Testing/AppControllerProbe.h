// For tests and benchmarks: puts the controller into states that the agent-event intake would
// otherwise build event by event.
#pragma once

#include "LumivaleController/AppController.h"

namespace lumivale {

class AppControllerProbe {
public:
    static void setAgentBook(AppController& controller, AgentActivityBook book) {
        controller.agentBook_ = std::move(book);
    }
    static void setHookSeenAgents(AppController& controller, std::set<std::string> agents) {
        controller.hookSeenAgents_ = std::move(agents);
    }
};

} // namespace lumivale
