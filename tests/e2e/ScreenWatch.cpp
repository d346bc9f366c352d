// A screen watcher for the end-to-end scripts: grabs a region of the root window, and watches it change
// against a grab taken earlier, far faster than an image tool started once per picture could.
//
//   screen_watch grab FILE X Y W H          writes the region to FILE (binary PPM)
//   screen_watch diff A B                   prints "COUNT LEFT TOP RIGHT BOTTOM" of the pixels that differ
//                                           (region coordinates; "0 -1 -1 -1 -1" when none do)
//   screen_watch watch REF X Y W H QUIET LIMIT [L T R B]
//                                           grabs the region every few milliseconds and prints per grab
//                                           "ELAPSED_MS CHANGED_FROM_PREVIOUS" and the diff against REF in
//                                           the same form as diff, leaving out the box L T R B (region
//                                           coordinates) if given; ends once the region has differed from
//                                           REF and then stayed still for QUIET ms, or after LIMIT ms
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
};

struct Diff {
    long count = 0;
    int left = -1, top = -1, right = -1, bottom = -1;
};

[[noreturn]] void Die(const std::string& message) {
    std::fprintf(stderr, "screen_watch: %s\n", message.c_str());
    std::exit(2);
}

Picture Grab(Display* display, int x, int y, int w, int h) {
    XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(w),
                              static_cast<unsigned>(h), AllPlanes, ZPixmap);
    if (image == nullptr) Die("cannot read the screen");
    Picture p{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 3)};
    const int red = __builtin_ctzl(image->red_mask), green = __builtin_ctzl(image->green_mask),
              blue = __builtin_ctzl(image->blue_mask);
    for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col) {
            unsigned long pixel;
            if (image->bits_per_pixel == 32) {
                std::uint32_t v;
                std::memcpy(
                    &v, image->data + static_cast<std::ptrdiff_t>(row) * image->bytes_per_line + col * 4, 4);
                pixel = v;
            } else {
                pixel = XGetPixel(image, col, row);
            }
            std::uint8_t* out = &p.rgb[(static_cast<std::size_t>(row) * w + col) * 3];
            out[0] = static_cast<std::uint8_t>((pixel & image->red_mask) >> red);
            out[1] = static_cast<std::uint8_t>((pixel & image->green_mask) >> green);
            out[2] = static_cast<std::uint8_t>((pixel & image->blue_mask) >> blue);
        }
    XDestroyImage(image);
    return p;
}

void Write(const Picture& p, const char* path) {
    FILE* f = std::fopen(path, "wb");
    if (f == nullptr) Die(std::string("cannot write ") + path);
    std::fprintf(f, "P6\n%d %d\n255\n", p.width, p.height);
    std::fwrite(p.rgb.data(), 1, p.rgb.size(), f);
    std::fclose(f);
}

Picture Read(const char* path) {
    FILE* f = std::fopen(path, "rb");
    if (f == nullptr) Die(std::string("cannot read ") + path);
    Picture p;
    int max = 0;
    if (std::fscanf(f, "P6 %d %d %d", &p.width, &p.height, &max) != 3 || max != 255 || std::fgetc(f) == EOF)
        Die(std::string("not a picture of ours: ") + path);
    p.rgb.resize(static_cast<std::size_t>(p.width) * p.height * 3);
    if (std::fread(p.rgb.data(), 1, p.rgb.size(), f) != p.rgb.size())
        Die(std::string("short picture: ") + path);
    std::fclose(f);
    return p;
}

struct Box {
    int left = -1, top = -1, right = -2, bottom = -2;
    bool Contains(int x, int y) const { return x >= left && x <= right && y >= top && y <= bottom; }
};

Diff Compare(const Picture& a, const Picture& b, const Box& ignore = {}) {
    if (a.width != b.width || a.height != b.height) Die("pictures of different sizes");
    Diff d;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            if (ignore.Contains(x, y)) continue;
            const std::size_t i = (static_cast<std::size_t>(y) * a.width + x) * 3;
            if (std::memcmp(&a.rgb[i], &b.rgb[i], 3) == 0) continue;
            if (d.count++ == 0) {
                d.left = d.right = x;
                d.top = d.bottom = y;
            }
            d.left = std::min(d.left, x);
            d.right = std::max(d.right, x);
            d.top = std::min(d.top, y);
            d.bottom = std::max(d.bottom, y);
        }
    return d;
}

void Print(const Diff& d) {
    std::printf("%ld %d %d %d %d", d.count, d.left, d.top, d.right, d.bottom);
}

Display* Open() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) Die("cannot open the display");
    return display;
}

} // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "grab" && argc == 7) {
        Display* display = Open();
        Write(Grab(display, std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6])),
              argv[2]);
        XCloseDisplay(display);
        return 0;
    }
    if (command == "diff" && argc == 4) {
        Print(Compare(Read(argv[2]), Read(argv[3])));
        std::printf("\n");
        return 0;
    }
    if (command == "watch" && (argc == 9 || argc == 13)) {
        const Picture reference = Read(argv[2]);
        const int x = std::atoi(argv[3]), y = std::atoi(argv[4]), w = std::atoi(argv[5]),
                  h = std::atoi(argv[6]);
        const auto quiet = std::chrono::milliseconds(std::atoi(argv[7]));
        const auto limit = std::chrono::milliseconds(std::atoi(argv[8]));
        Box ignore;
        if (argc == 13)
            ignore = {std::atoi(argv[9]), std::atoi(argv[10]), std::atoi(argv[11]), std::atoi(argv[12])};
        Display* display = Open();
        const auto start = std::chrono::steady_clock::now();
        auto lastChange = start;
        bool changed = false;
        Picture previous = reference;
        for (;;) {
            Picture now = Grab(display, x, y, w, h);
            const auto time = std::chrono::steady_clock::now();
            const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(time - start);
            const Diff step = Compare(previous, now, ignore), total = Compare(reference, now, ignore);
            std::printf("%lld %ld ", static_cast<long long>(elapsed.count()), step.count);
            Print(total);
            std::printf("\n");
            std::fflush(stdout);
            if (step.count > 0) lastChange = time;
            changed = changed || total.count > 0;
            if ((changed && time - lastChange >= quiet) || time - start >= limit) break;
            previous = std::move(now);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        XCloseDisplay(display);
        return 0;
    }
    std::fprintf(
        stderr,
        "usage: screen_watch grab FILE X Y W H | diff A B | watch REF X Y W H QUIET LIMIT [L T R B]\n");
    return 2;
}
