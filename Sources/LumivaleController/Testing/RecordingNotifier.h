// Test double of the notifier: records every notification.
#pragma once

#include "LumivaleController/Ports/Notifier.h"

#include <algorithm>
#include <vector>

namespace lumivale::doubles {

class RecordingNotifier final : public Notifier {
public:
    struct Posted {
        std::string id;
        std::string title;
        std::string body;
        friend bool operator==(const Posted&, const Posted&) = default;
    };

    std::vector<Posted> posted;

    void post(const std::string& id, const std::string& title, const std::string& body) override {
        posted.push_back({id, title, body});
    }
    std::vector<std::string> ids() const {
        std::vector<std::string> result;
        for (const auto& p : posted) result.push_back(p.id);
        return result;
    }
};

} // namespace lumivale::doubles
