#include "LumivaleAppKit/HotKey/GlobalHotKey.h"

namespace lumivale {

GlobalHotKey::GlobalHotKey(std::shared_ptr<HotKeyBackend> backend, std::function<void()> action,
                           KeyCombination combination)
    : backend_(std::move(backend)), target_(std::make_shared<Target>(Target{std::move(action)})),
      state_(State::unsupported) {
    if (!backend_) return;
    const std::weak_ptr<Target> weakTarget = target_;
    const bool grabbed = backend_->grab(combination, [weakTarget] {
        const auto target = weakTarget.lock();
        if (target && target->active && target->action) target->action();
    });
    state_ = grabbed ? State::registered : State::taken;
}

GlobalHotKey::~GlobalHotKey() { unregister(); }

void GlobalHotKey::unregister() {
    target_->active = false;
    if (state_ == State::registered) backend_->release();
    if (state_ == State::registered || state_ == State::taken) state_ = State::unregistered;
}

} // namespace lumivale
