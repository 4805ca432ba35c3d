#include "LumivaleIntegrations/AppStateReport.h"

namespace lumivale {

bool AppStateReport::sameContent(const AppStateReport& other) const {
    AppStateReport copy = *this;
    copy.updatedAt = other.updatedAt;
    return copy == other;
}

} // namespace lumivale
