// Times a tray application's popup from the request to open it to its window being mapped on the
// X server, for the application benchmark (`run` beside this file):
//   popup-latency activate   posts the activation notification to the running lumivale-app of
//                            $XDG_RUNTIME_DIR (what a second launch does), which opens its popover
//   popup-latency signal PID sends SIGUSR1 to minimal-tray, which opens its popup
// Prints the milliseconds, or fails (exit status 1) when no popup appears within 10 s.
#include "LumivaleIntegrations/AppChannel.h"
#include "LumivaleXPC/LumivaleBuildConfig.h"
#include "Platform/DistributedNotifications/Notification.h"

#include <poll.h>
#include <signal.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

int main(int argc, char** argv) {
    using namespace lumivale;
    const std::string_view mode = argc > 1 ? argv[1] : "";
    if (mode != "activate" && !(mode == "signal" && argc > 2)) {
        std::fprintf(stderr, "usage: popup-latency activate | popup-latency signal PID\n");
        return 2;
    }
    const std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> x(xcb_connect(nullptr, nullptr),
                                                                           xcb_disconnect);
    if (xcb_connection_has_error(x.get())) {
        std::fprintf(stderr, "popup-latency: no X display\n");
        return 1;
    }
    // Every window mapped as a child of the root: a popup is one, override-redirect.
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x.get())).data->root;
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_discard_reply(x.get(), xcb_change_window_attributes_checked(x.get(), root, XCB_CW_EVENT_MASK, &mask).sequence);
    free(xcb_get_input_focus_reply(x.get(), xcb_get_input_focus(x.get()), nullptr)); // the mask is in place

    const auto start = std::chrono::steady_clock::now();
    if (mode == "activate") {
        const auto poster = AppChannel::poster(UserFolders::fromEnvironment());
        if (!poster || poster->post({LumivaleBuildConfig::bundleID() + ".activate", std::nullopt}) !=
                           notifications::PostOutcome::delivered) {
            std::fprintf(stderr, "popup-latency: the application did not take the request\n");
            return 1;
        }
    } else if (::kill(std::atoi(argv[2]), SIGUSR1) != 0) {
        std::perror("popup-latency");
        return 1;
    }
    const auto deadline = start + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(x.get())) {
            const bool popup = (event->response_type & 0x7f) == XCB_MAP_NOTIFY &&
                               reinterpret_cast<xcb_map_notify_event_t*>(event)->override_redirect;
            free(event);
            if (popup) {
                std::printf(
                    "%.1f\n",
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
                return 0;
            }
        }
        pollfd readable{xcb_get_file_descriptor(x.get()), POLLIN, 0};
        ::poll(&readable, 1, 100);
    }
    std::fprintf(stderr, "popup-latency: no popup within 10 s\n");
    return 1;
}
