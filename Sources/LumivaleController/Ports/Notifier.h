// User notifications.
#pragma once

#include <string>

namespace lumivale {

class Notifier {
public:
    virtual ~Notifier() = default;

    // `id` is "started.external", "started.hook", "warning.<kind>" or "ended"; a later post with
    // the same identifier replaces the earlier one. Title and body are finished, localized texts.
    // Shows the notification at once; never blocks and never fails (refusals of the system are
    // dropped). Whether notifications are allowed at all is the notifier's business.
    virtual void post(const std::string& id, const std::string& title, const std::string& body) = 0;
};

} // namespace lumivale
