// For tests and benchmarks: puts the controller into states that the agent-event intake would
// otherwise build event by event, and shows how much work waits in its queue.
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
    // Operations submitted and waiting for their turn.
    static std::size_t waitingOperations(const AppController& controller) { return controller.queue_.waitingCount(); }
    // Commands of the repeatable sources waiting for their turn (folded ones count once).
    static std::size_t waitingCommands(const AppController& controller) { return controller.commands_.size(); }
};

} // namespace lumivale
