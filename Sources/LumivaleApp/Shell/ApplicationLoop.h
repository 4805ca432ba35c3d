// Runs the application's event loop until the application has quit. A session manager that ends
// the session makes Qt leave the loop by itself, while the quit that this starts still needs the loop
// to release the lease: the loop then runs again until that quit is done (the quit bounds its own
// wait, so this ends).
#pragma once

#include <functional>

namespace lumivale::app {

int runApplicationLoop(const std::function<bool()>& quitUnderWay);

} // namespace lumivale::app
