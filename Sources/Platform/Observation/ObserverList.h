// The observers of one source of changes, each registered by an Observation that removes it when
// it goes. One thread only (the thread of the source).
//
// Observers may add and remove observers while they are called. The rule of a round: the observers
// registered when it begins are called in the order they were added, except one removed meanwhile
// (its owner may be gone); one added meanwhile waits for the next round; and each runs from a copy,
// so that an observer that ends its own registration is not destroyed while it runs.
#pragma once

#include "Platform/Observation/Observation.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace lumivale {

template <class Observer> class ObserverList {
public:
    ObserverList() = default;
    ObserverList(const ObserverList&) = delete;
    ObserverList& operator=(const ObserverList&) = delete;

    Observation add(Observer observer) {
        const auto id = registry_->nextID++;
        registry_->entries.emplace(id, std::make_shared<const Observer>(std::move(observer)));
        return Observation(std::weak_ptr<Registry>(registry_), id);
    }

    std::size_t size() const { return registry_->entries.size(); }
    bool empty() const { return registry_->entries.empty(); }

    // One round: calls `call(observer)` for each observer under the rule above.
    template <class Call> void forEach(Call&& call) const {
        std::vector<std::pair<std::uint64_t, std::shared_ptr<const Observer>>> round(registry_->entries.begin(),
                                                                                     registry_->entries.end());
        for (auto& [id, observer] : round)
            if (registry_->entries.contains(id)) call(*observer);
    }

    // One round calling each observer with the arguments.
    template <class... Args> void notify(const Args&... args) const {
        forEach([&](const Observer& observer) { observer(args...); });
    }

    // Reads the registered observers in the order added, without calling them.
    template <class Visit> void visit(Visit&& visit) const {
        for (const auto& [id, observer] : registry_->entries) visit(*observer);
    }

private:
    struct Registry final : detail::ObserverRegistry {
        std::map<std::uint64_t, std::shared_ptr<const Observer>> entries;
        std::uint64_t nextID = 1;
        void remove(std::uint64_t id) noexcept override { entries.erase(id); }
    };

    std::shared_ptr<Registry> registry_ = std::make_shared<Registry>();
};

} // namespace lumivale
