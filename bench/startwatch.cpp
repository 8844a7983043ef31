// Watches a program start from the X server's side, without polling: it runs the program and blocks
// on X events, taking the time the program's first top-level window is created, mapped, and first
// painted, from the exec. The map itself damages the window (the server exposes it, showing what lay
// beneath), so the first paint is the first DAMAGE after which the window holds a pixel the program
// drew: on a black screen (Xvfb -br), the first one that is not black. After a settle time it reads the
// program's resident and anonymous memory, then its processor use over an idle time, and ends it. One JSON
// line on standard output:
//   {"created_ms":..,"mapped_ms":..,"painted_ms":..,"resident_kib":..,"anonymous_kib":..,"idle_cpu_percent":..,
//    "exec_monotonic_ms":..}
// The last is the exec's instant on the monotonic clock, the clock of the start-up trace (ZAVU_START_TRACE),
// so that the trace's steps can be placed against the X server's times.
// Usage: startwatch [--settle MS] [--idle MS] [--timeout MS] -- PROGRAM [ARGS...]
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <csignal>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A field of /proc/PID/status in KiB (VmRSS, RssAnon); -1 when absent.
long StatusKib(pid_t pid, const char *field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    const std::string wanted = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(wanted, 0) == 0)
            return std::strtol(line.c_str() + wanted.size(), nullptr, 10);
    }
    return -1;
}

// How long each thread of a process has run, in nanoseconds, by thread id: the first field of its
// /proc/PID/task/TID/schedstat. (/proc/PID/stat counts whole clock ticks: one 10 ms tick over an idle
// time of seconds would read as 0.25 %, far above what an idle program uses.)
std::map<std::string, long long> ThreadRunTimes(pid_t pid)
{
    std::map<std::string, long long> times;
    std::error_code error;
    for (const auto &task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream schedstat(task.path() / "schedstat");
        long long ran = 0;
        if (schedstat >> ran)
            times[task.path().filename()] = ran;
    }
    return times;
}

// The processor time used between two readings: what each thread ran since the first reading, or in
// all if it began since. A thread that ended in between is lost with its time.
long long RunTimeBetween(const std::map<std::string, long long> &before,
                         const std::map<std::string, long long> &after)
{
    long long total = 0;
    for (const auto &[thread, ran] : after) {
        const auto earlier = before.find(thread);
        total += ran - (earlier == before.end() ? 0 : earlier->second);
    }
    return total;
}

// Whether any pixel of a drawable's WIDTH x HEIGHT is not black; an unmapped or vanished window holds
// none. Pixels are read as 32 bits (the 24-bit screens of Xvfb) and only their colour counted: a
// translucent window's pixels read back opaque.
bool HoldsNonBlackPixel(xcb_connection_t *x, xcb_drawable_t drawable, uint16_t width, uint16_t height)
{
    xcb_get_image_reply_t *image = xcb_get_image_reply(
        x, xcb_get_image(x, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, 0, 0, width, height, ~0U), nullptr);
    if (!image)
        return false;
    const auto *pixels = reinterpret_cast<const uint32_t *>(xcb_get_image_data(image));
    const auto *end = pixels + xcb_get_image_data_length(image) / 4;
    const bool drawn = std::any_of(pixels, end, [](uint32_t pixel) { return (pixel & 0xffffffU) != 0; });
    std::free(image);
    return drawn;
}

int Usage()
{
    std::fputs("usage: startwatch [--settle MS] [--idle MS] [--timeout MS] -- PROGRAM [ARGS...]\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    int settleMs = 3000, idleMs = 5000, timeoutMs = 15000;
    int first = 1;
    for (; first < argc && std::strcmp(argv[first], "--") != 0; first += 2) {
        if (first + 1 >= argc)
            return Usage();
        const int value = std::atoi(argv[first + 1]);
        if (!std::strcmp(argv[first], "--settle"))
            settleMs = value;
        else if (!std::strcmp(argv[first], "--idle"))
            idleMs = value;
        else if (!std::strcmp(argv[first], "--timeout"))
            timeoutMs = value;
        else
            return Usage();
    }
    if (first + 1 >= argc)
        return Usage();

    xcb_connection_t *x = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(x)) {
        std::fputs("startwatch: no X display\n", stderr);
        return 1;
    }
    const xcb_query_extension_reply_t *damage = xcb_get_extension_data(x, &xcb_damage_id);
    if (!damage || !damage->present) {
        std::fputs("startwatch: the X server has no DAMAGE extension\n", stderr);
        return 1;
    }
    xcb_discard_reply(
        x, xcb_damage_query_version(x, XCB_DAMAGE_MAJOR_VERSION, XCB_DAMAGE_MINOR_VERSION).sequence);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
    if (HoldsNonBlackPixel(x, root, 64, 64)) {
        std::fputs("startwatch: the screen's background is not black (run Xvfb with -br): a window's "
                   "first paint could not be told from what the map exposes\n",
                   stderr);
        return 1;
    }
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(x, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(x);

    const Clock::time_point start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[first + 1], argv + first + 1);
        std::perror("startwatch: exec");
        _exit(127);
    }

    // Damage is watched on every top-level window from its creation, before it can paint; the first
    // one mapped is the program's window (Qt also makes unmapped helper windows).
    struct Created
    {
        double at;
        uint16_t width, height;
    };
    std::map<xcb_window_t, Created> createdAt;
    std::optional<double> created, mapped, painted;
    xcb_window_t window = XCB_NONE;
    const int fd = xcb_get_file_descriptor(x);
    while (!painted && MsSince(start) < timeoutMs) {
        xcb_generic_event_t *event = xcb_poll_for_event(x);
        if (!event) {
            pollfd wait{fd, POLLIN, 0};
            poll(&wait, 1, 50);
            continue;
        }
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_CREATE_NOTIFY) {
            const auto *create = reinterpret_cast<xcb_create_notify_event_t *>(event);
            createdAt[create->window] = {MsSince(start), create->width, create->height};
            xcb_damage_create(x, xcb_generate_id(x), create->window, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
            xcb_flush(x);
        } else if (type == XCB_CONFIGURE_NOTIFY) {
            const auto *configure = reinterpret_cast<xcb_configure_notify_event_t *>(event);
            if (const auto found = createdAt.find(configure->window); found != createdAt.end()) {
                found->second.width = configure->width;
                found->second.height = configure->height;
            }
        } else if (type == XCB_MAP_NOTIFY && !mapped) {
            const auto *map = reinterpret_cast<xcb_map_notify_event_t *>(event);
            if (const auto found = createdAt.find(map->window); found != createdAt.end()) {
                window = map->window;
                created = found->second.at;
                mapped = MsSince(start);
            }
        } else if (type == damage->first_event + XCB_DAMAGE_NOTIFY && mapped &&
                   reinterpret_cast<xcb_damage_notify_event_t *>(event)->drawable == window) {
            const double at = MsSince(start);            // before the image is read back
            const Created &shape = createdAt.at(window); // its size as last configured
            if (HoldsNonBlackPixel(x, window, shape.width, shape.height))
                painted = at;
        }
        std::free(event);
    }
    if (!painted) {
        std::fprintf(stderr, "startwatch: no painted window within %d ms\n", timeoutMs);
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return 1;
    }

    std::this_thread::sleep_for(std::chrono::milliseconds(settleMs));
    const long resident = StatusKib(pid, "VmRSS");
    const long anonymous = StatusKib(pid, "RssAnon");
    const auto before = ThreadRunTimes(pid);
    const Clock::time_point idleStart = Clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(idleMs));
    const auto after = ThreadRunTimes(pid);
    const double idleSeconds = MsSince(idleStart) / 1000;
    const double idlePercent = 100.0 * double(RunTimeBetween(before, after)) / 1e9 / idleSeconds;

    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    xcb_disconnect(x);
    std::printf("{\"created_ms\":%.1f,\"mapped_ms\":%.1f,\"painted_ms\":%.1f,\"resident_kib\":%ld,"
                "\"anonymous_kib\":%ld,\"idle_cpu_percent\":%.4f,\"exec_monotonic_ms\":%.3f}\n",
                *created, *mapped, *painted, resident, anonymous, idlePercent,
                std::chrono::duration<double, std::milli>(start.time_since_epoch()).count());
    return 0;
}
