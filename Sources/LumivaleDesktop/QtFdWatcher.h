// Descriptor readiness on the Qt event loop of the calling thread.
#pragma once

#include "LumivaleAppKit/SystemEvents/SystemEventFeed.h"

namespace lumivale {

class QtFdWatcher final : public FdWatcher {
public:
    std::shared_ptr<void> watch(int fd, std::function<void()> readable) override;
};

} // namespace lumivale
