// A result or a task that is dropped unread is a compiler error in the checks that define one of
// the LUMIVALE_DROP_ macros; without them, the deliberate drops below compile without a warning.
#include "LumivaleController/Async/Task.h"
#include "Platform/SystemError/Result.h"

#include <string>

namespace lumivale::drops {

async::Task<int> answer() { co_return 42; }

Result<int, std::string> parsed() { return 42; }

Result<void, std::string> written() { return {}; }

void dropValues() {
#if defined(LUMIVALE_DROP_TASK)
    answer();
#elif defined(LUMIVALE_DROP_RESULT)
    parsed();
#elif defined(LUMIVALE_DROP_VOID_RESULT)
    written();
#else
    [[maybe_unused]] const auto finishesOnItsOwn = answer();
    static_cast<void>(parsed());
    static_cast<void>(written());
#endif
}

} // namespace lumivale::drops
