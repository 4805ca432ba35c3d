// One registration of an observer: it stays registered while this handle lives and is removed when
// the handle is destroyed or reset, the way a view's subscription ends with the view. A handle
// that outlives its list does nothing when it goes. Moving hands the registration on.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

namespace lumivale {

namespace detail {
// What a handle removes its registration from.
class ObserverRegistry {
public:
    virtual ~ObserverRegistry() = default;
    virtual void remove(std::uint64_t id) noexcept = 0;
};
} // namespace detail

class [[nodiscard]] Observation {
public:
    Observation() = default;
    Observation(std::weak_ptr<detail::ObserverRegistry> registry, std::uint64_t id)
        : registry_(std::move(registry)), id_(id) {}
    Observation(Observation&& other) noexcept
        : registry_(std::move(other.registry_)), id_(std::exchange(other.id_, 0)) {}
    Observation& operator=(Observation&& other) noexcept {
        if (this != &other) {
            reset();
            registry_ = std::move(other.registry_);
            id_ = std::exchange(other.id_, 0);
        }
        return *this;
    }
    Observation(const Observation&) = delete;
    Observation& operator=(const Observation&) = delete;
    ~Observation() { reset(); }

    // Ends the registration now; the observer is not called again, not even later in a round
    // that is under way.
    void reset() noexcept {
        if (id_ != 0)
            if (const auto registry = registry_.lock()) registry->remove(id_);
        registry_.reset();
        id_ = 0;
    }

    // Whether this handle still holds a registration (its list may be gone).
    bool isActive() const { return id_ != 0; }

private:
    std::weak_ptr<detail::ObserverRegistry> registry_;
    std::uint64_t id_ = 0;
};

} // namespace lumivale
