#include "LumivaleApp/Tray/FocusLossRule.h"

namespace lumivale::app {

void FocusLossRule::gained() {
    away_ = false;
    reconfigured_ = false;
}

void FocusLossRule::lost() { away_ = true; }

void FocusLossRule::reconfigured() { reconfigured_ = true; }

bool FocusLossRule::closesWhenSettled(Holder holder) const {
    switch (holder) {
    case Holder::panel:
    case Holder::panelsDialog:
        return false;
    case Holder::otherWindow:
        return true;
    case Holder::none:
        break;
    }
    return away_ && reconfigured_;
}

} // namespace lumivale::app
