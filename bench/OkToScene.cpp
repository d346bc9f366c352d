// From OK to the full scene, end to end: starts the program, waits for its start message, lets the user
// "read" it for a while, presses and releases the mouse on its OK button through XTest, then grabs the
// whole screen about every millisecond until the picture has settled. The full scene is the last grab
// outside what keeps moving (the turning sphere): the figure is the time from the release to the first
// grab that shows it, and every distinct picture before it is listed, so a clipped or black frame shows.
//
//   ok_to_scene [--read-ms N] [--watch-ms N] [--save DIR] PROGRAM [ARGS...]   (on the display in DISPLAY)
//
// --save writes the pictures up to the full scene, at a quarter of the screen's size, into DIR.
//
// Output is key=value lines: ok_to_scene_ms, first_change_ms, pictures_before_scene, and one
// picture_<i>=MS,DIFFERING_SAMPLES line per distinct picture after the press.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>

#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Every Step-th pixel of every Step-th row is kept of each grab: enough to tell a clipped or black frame
// from the scene, small enough to keep every distinct picture of a second or two.
constexpr int Step = 4;

std::int64_t NowNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

[[noreturn]] void Die(const char* message) {
    std::fprintf(stderr, "ok_to_scene: %s\n", message);
    std::exit(2);
}

// The first viewable top-level window named `name`, with its first child (a dialog's only button); 0 if none.
Window FindWindow(Display* display, const char* name, Window* child) {
    Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (XQueryTree(display, root, &root, &parent, &children, &count) == 0) return 0;
    for (unsigned i = 0; i < count && found == 0; ++i) {
        char* windowName = nullptr;
        if (XFetchName(display, children[i], &windowName) != 0 && windowName != nullptr) {
            XWindowAttributes attributes{};
            if (std::strcmp(windowName, name) == 0 &&
                XGetWindowAttributes(display, children[i], &attributes) &&
                attributes.map_state == IsViewable) {
                Window r = 0, p = 0, *grandChildren = nullptr;
                unsigned n = 0;
                if (XQueryTree(display, children[i], &r, &p, &grandChildren, &n) != 0 && n > 0) {
                    found = children[i];
                    *child = grandChildren[0];
                }
                if (grandChildren != nullptr) XFree(grandChildren);
            }
            XFree(windowName);
        }
    }
    if (children != nullptr) XFree(children);
    return found;
}

struct Grab {
    std::int64_t atNs = 0;
    std::vector<std::uint32_t> samples;
};

} // namespace

int main(int argc, char** argv) {
    int readMs = 1500, watchMs = 2000, first = 1;
    std::string saveDir;
    while (first + 1 < argc && argv[first][0] == '-') {
        const std::string option = argv[first];
        if (option == "--read-ms")
            readMs = std::atoi(argv[first + 1]);
        else if (option == "--watch-ms")
            watchMs = std::atoi(argv[first + 1]);
        else if (option == "--save")
            saveDir = argv[first + 1];
        else
            Die("usage: ok_to_scene [--read-ms N] [--watch-ms N] PROGRAM [ARGS...]");
        first += 2;
    }
    if (first >= argc) Die("usage: ok_to_scene [--read-ms N] [--watch-ms N] PROGRAM [ARGS...]");
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) Die("cannot open the display");
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor))
        Die("no XTest on this display");
    if (!XShmQueryExtension(display)) Die("no shared-memory images on this display");

    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[first], argv + first);
        _exit(127);
    }

    Window button = 0, message = 0;
    for (const std::int64_t limit = NowNs() + 20000000000LL; message == 0; usleep(5000)) {
        if (NowNs() > limit) {
            kill(child, SIGKILL);
            Die("no start message");
        }
        message = FindWindow(display, "Tablets", &button);
    }
    usleep(static_cast<useconds_t>(readMs) * 1000);

    const int screen = DefaultScreen(display);
    const int width = DisplayWidth(display, screen), height = DisplayHeight(display, screen);
    XShmSegmentInfo segment{};
    XImage* image =
        XShmCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen), ZPixmap,
                        nullptr, &segment, static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (image == nullptr || image->bits_per_pixel != 32) Die("cannot make a 32-bit shared image");
    segment.shmid =
        shmget(IPC_PRIVATE, static_cast<std::size_t>(image->bytes_per_line) * height, IPC_CREAT | 0600);
    segment.shmaddr = image->data = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
    segment.readOnly = False;
    XShmAttach(display, &segment);
    shmctl(segment.shmid, IPC_RMID, nullptr);
    const auto take = [&] {
        Grab g;
        XShmGetImage(display, DefaultRootWindow(display), image, 0, 0, AllPlanes);
        g.atNs = NowNs();
        g.samples.reserve(static_cast<std::size_t>(width / Step) * (height / Step));
        for (int y = 0; y < height; y += Step) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(
                image->data + static_cast<std::ptrdiff_t>(y) * image->bytes_per_line);
            for (int x = 0; x < width; x += Step)
                g.samples.push_back(row[x] & 0xffffffu);
        }
        return g;
    };
    const int columns = (width + Step - 1) / Step;

    // The press on OK, where the button is now.
    int bx = 0, by = 0;
    Window unused = 0;
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, button, &attributes);
    XTranslateCoordinates(display, button, DefaultRootWindow(display), attributes.width / 2,
                          attributes.height / 2, &bx, &by, &unused);
    std::vector<Grab> pictures{take()};
    XTestFakeMotionEvent(display, screen, bx, by, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
    const std::int64_t released = NowNs();

    // Every distinct picture from the release on.
    for (const std::int64_t end = released + static_cast<std::int64_t>(watchMs) * 1000000; NowNs() < end;) {
        const std::int64_t started = NowNs();
        Grab g = take();
        if (g.samples != pictures.back().samples) pictures.push_back(std::move(g));
        const std::int64_t spent = NowNs() - started;
        if (spent < 1000000) usleep(static_cast<useconds_t>((1000000 - spent) / 1000));
    }
    kill(child, SIGTERM);
    usleep(200000);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);

    // What keeps moving: the box of the samples that differ among the last pictures of the watch (the
    // turning sphere), grown by a sample.
    const Grab& last = pictures.back();
    int left = columns, top = height, right = -1, bottom = -1;
    for (std::size_t k = pictures.size() > 6 ? pictures.size() - 6 : 1; k + 1 < pictures.size(); ++k)
        for (std::size_t i = 0; i < last.samples.size(); ++i)
            if (pictures[k].samples[i] != last.samples[i]) {
                const int x = static_cast<int>(i % columns), y = static_cast<int>(i / columns);
                left = std::min(left, x - 1), right = std::max(right, x + 1);
                top = std::min(top, y - 1), bottom = std::max(bottom, y + 1);
            }
    const auto differing = [&](const Grab& g) {
        long n = 0;
        for (std::size_t i = 0; i < g.samples.size(); ++i) {
            const int x = static_cast<int>(i % columns), y = static_cast<int>(i / columns);
            if (x >= left && x <= right && y >= top && y <= bottom) continue;
            n += g.samples[i] != last.samples[i];
        }
        return n;
    };
    std::printf("screen=%dx%d\n", width, height);
    if (right < 0) {
        // Without the turning sphere the last picture is not the scene (a program still starting, or gone).
        std::printf("ok_to_scene_ms=-1\n");
        return 1;
    }
    std::printf("moving_box=%d,%d,%d,%d\n", left * Step, top * Step, right * Step, bottom * Step);
    double sceneMs = -1;
    int before = 0;
    for (std::size_t k = 1; k < pictures.size(); ++k) {
        const double ms = static_cast<double>(pictures[k].atNs - released) / 1e6;
        const long n = differing(pictures[k]);
        std::printf("picture_%zu=%.1f,%ld\n", k, ms, n);
        if (n == 0 && sceneMs < 0) sceneMs = ms;
        if (!saveDir.empty() && (sceneMs < 0 || k < 3 || ms == sceneMs)) {
            // The picture at a quarter of the screen's size, to see what a user saw.
            const std::string path = saveDir + "/picture_" + std::to_string(k) + ".ppm";
            if (FILE* f = std::fopen(path.c_str(), "wb")) {
                const int rows = static_cast<int>(pictures[k].samples.size()) / columns;
                std::fprintf(f, "P6\n%d %d\n255\n", columns, rows);
                for (std::uint32_t v : pictures[k].samples) {
                    const unsigned char rgb[3] = {static_cast<unsigned char>(v >> 16),
                                                  static_cast<unsigned char>(v >> 8),
                                                  static_cast<unsigned char>(v)};
                    std::fwrite(rgb, 1, 3, f);
                }
                std::fclose(f);
            }
        }
        if (sceneMs < 0) ++before;
    }
    std::printf("first_change_ms=%.1f\n",
                pictures.size() > 1 ? static_cast<double>(pictures[1].atNs - released) / 1e6 : -1.0);
    std::printf("pictures_before_scene=%d\n", before);
    std::printf("ok_to_scene_ms=%.1f\n", sceneMs);
    XShmDetach(display, &segment);
    shmdt(segment.shmaddr);
    XCloseDisplay(display);
    return sceneMs < 0 ? 1 : 0;
}
