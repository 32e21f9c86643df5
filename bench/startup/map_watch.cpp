// Starts a program and reports how long it took until its first top-level
// window was mapped on the X display, and the program's peak resident memory.
// The program is ended a moment after the map, so that work it does right
// after its first frame still counts towards its memory.
//   startup_map_watch <settle-ms> <program> [arguments...]
// prints: <milliseconds to map> <peak RSS in KiB> <CPU milliseconds until ended>
// The CPU time counts the settle time too; on a busy machine it still says
// what the program itself cost when the wall clock says more about the rest.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <xcb/xcb.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Free {
    void operator()(void* p) const { std::free(p); }
};

bool watchRoot(xcb_connection_t* connection) {
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_void_cookie_t cookie =
        xcb_change_window_attributes_checked(connection, screen->root, XCB_CW_EVENT_MASK, &mask);
    std::unique_ptr<xcb_generic_error_t, Free> error(xcb_request_check(connection, cookie));
    return !error;
}

// True when a normal (not override-redirect) top-level window was mapped
// before the deadline.
bool waitForMap(xcb_connection_t* connection, Clock::time_point deadline) {
    const int fd = xcb_get_file_descriptor(connection);
    while (Clock::now() < deadline) {
        while (std::unique_ptr<xcb_generic_event_t, Free> event{xcb_poll_for_event(connection)}) {
            if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
                auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event.get());
                if (!map->override_redirect) {
                    return true;
                }
            }
        }
        if (xcb_connection_has_error(connection)) {
            return false;
        }
        pollfd wait{fd, POLLIN, 0};
        poll(&wait, 1, 50);
    }
    return false;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <settle-ms> <program> [arguments...]\n", argv[0]);
        return 2;
    }
    const int settle = std::atoi(argv[1]);
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection) || !watchRoot(connection)) {
        std::fprintf(stderr, "cannot watch the X display\n");
        return 2;
    }
    const Clock::time_point start = Clock::now();
    pid_t child = 0;
    if (posix_spawn(&child, argv[2], nullptr, nullptr, argv + 2, environ) != 0) {
        std::fprintf(stderr, "cannot start %s\n", argv[2]);
        return 2;
    }
    const bool mapped = waitForMap(connection, start + std::chrono::seconds(60));
    const auto elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start);
    poll(nullptr, 0, settle);
    kill(child, SIGTERM);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    xcb_disconnect(connection);
    if (!mapped) {
        std::fprintf(stderr, "%s mapped no window\n", argv[2]);
        return 1;
    }
    const auto millis = [](const timeval& t) {
        return t.tv_sec * 1000.0 + t.tv_usec / 1000.0;
    };
    std::printf("%.1f %ld %.1f\n", elapsed.count(), usage.ru_maxrss,
                millis(usage.ru_utime) + millis(usage.ru_stime));
    return 0;
}
