// Owning handles of sd-event objects, and the error of a failed sd-event call.
#pragma once

#include <systemd/sd-event.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace lumivale {

// An sd-event call failed; the message names the call and the errno text.
class SdEventError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    // "<what>: <errno text>" for a negative errno result.
    static SdEventError fromResult(const std::string& what, int negativeErrno);
};

struct SdEventDeleter {
    void operator()(sd_event* event) const { sd_event_unref(event); }
};
using SdEventPtr = std::unique_ptr<sd_event, SdEventDeleter>;

// Disabling first guarantees the source never fires again, even if something else holds a reference.
struct SdEventSourceDeleter {
    void operator()(sd_event_source* source) const { sd_event_source_disable_unref(source); }
};
using SdEventSourcePtr = std::unique_ptr<sd_event_source, SdEventSourceDeleter>;

} // namespace lumivale
