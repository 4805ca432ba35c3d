// Test double of the settings store: keeps the record in memory and counts the saves.
#pragma once

#include "LumivaleController/Ports/SettingsStore.h"

#include <vector>

namespace lumivale::doubles {

class MemorySettingsStore final : public SettingsStore {
public:
    explicit MemorySettingsStore(Settings initial = {}) : stored(std::move(initial)) {}

    Settings stored;
    std::vector<Settings> saves;

    Settings load() override { return stored; }
    void save(const Settings& settings) override {
        stored = settings;
        saves.push_back(settings);
    }
};

} // namespace lumivale::doubles
