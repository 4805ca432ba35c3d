// Test double of the history store: keeps the log in memory and counts the saves.
#pragma once

#include "LumivaleController/Ports/SessionLogStore.h"

namespace lumivale::doubles {

class MemorySessionLogStore final : public SessionLogStore {
public:
    explicit MemorySessionLogStore(SessionLog initial = SessionLog{}) : stored(std::move(initial)) {}

    SessionLog stored;
    int saveCount = 0;

    SessionLog load() override { return stored; }
    void save(const SessionLog& log) override {
        stored = log;
        ++saveCount;
    }
};

} // namespace lumivale::doubles
