// The window system over a web page (emscripten, WebGL 2): the toolkit's windows as elements of the page.
//
// What the page offers (tests and the page's figures rely on it, keep it so):
// - The page is tablets.html in the build's app folder, served by scripts/serve.sh and opened at
//   http://127.0.0.1:PORT/tablets.html.
// - The viewer draws on <canvas id="tablets-viewer">, which covers the viewport; the push button "exit" is
//   <button id="tablets-exit"> with the text "exit" at the form's place and size (49x25 CSS pixels at
//   (100, 50)); a message is a <dialog id="tablets-message"> (open while shown) holding the text and
//   <button>OK</button>; once the program has ended, <p id="tablets-ended"> holds a line that says so and
//   how to start it again.
// - performance.mark("tablets-first-frame") is set when the first frame has been drawn, and
//   window.tabletsFrames counts the frames drawn so far (read it, never write it).
// - An uncaught C++ exception or an abort shows in the browser's console as an error.
//
// The main form is the whole viewport: it follows the viewport's size, and its resolution follows
// devicePixelRatio as the X11 backend's follows Xft.dpi (ScreenDPI = 96 * devicePixelRatio; the toolkit's
// 96-dpi units are CSS pixels). The program's loop runs on the page's main thread; it gives the browser its
// turn while it waits (the program is built with asynchronous unwinding), so the page draws, takes input
// and runs the timers' hand-offs, whose workers are threads of their own. The JavaScript half is
// Toolkit/Web/WebPage.js.
#pragma once

#include "Toolkit/WindowSystem.h"

#include <deque>
#include <map>
#include <memory>
#include <vector>

// The window system of the page the program runs in.
std::unique_ptr<TWindowSystem> CreateWebWindowSystem();
// Makes CreateWebWindowSystem the application's default window system.
void RegisterWebWindowSystem();

// For the web rendering context: the CSS selector of the canvas a surface window draws on ("" when the
// window is not one), and its size in device pixels as the page has it now.
std::string WebCanvasSelector(TWindowHandle window);
TSize WebCanvasSize(TWindowHandle window);
// For the web rendering context: a frame reached the canvas (window.tabletsFrames and the first frame's
// mark).
void WebFramePresented();
// For the web rendering context: the loss of the WebGL context on that canvas and its restoration are
// taken by the page and reported to `handler` from the loop, with the canvas's window (restored false for a
// loss). One handler for every canvas; the last one set is called.
using TWebContextHandler = void (*)(TWindowHandle window, bool restored);
void WebWatchContextLoss(const std::string& selector, TWebContextHandler handler);
// Whether the WebGL context of the canvas `selector` is lost now.
bool WebContextLost(const std::string& selector);
// A failure the program cannot recover from by itself, as an error in the browser's console.
void WebReportFailure(const std::string& text);

class TWebWindowSystem : public TWindowSystem {
public:
    TWebWindowSystem();
    // Leaves the page in its ended state.
    ~TWebWindowSystem() override;

    const char* Name() const override { return "web"; }
    TSize ScreenSize() override;
    TWindowHandle CreateWindow(const TCreateParams& params) override;
    void DestroyWindow(TWindowHandle window) override;
    void ShowWindow(TWindowHandle window, TShowMode mode) override;
    void HideWindow(TWindowHandle window) override;
    void SetWindowBounds(TWindowHandle window, std::int32_t x, std::int32_t y, std::int32_t width,
                         std::int32_t height) override;
    void SetWindowCaption(TWindowHandle window, const std::string& caption) override;
    void RestackWindows(const std::vector<TWindowHandle>& topToBottom) override;
    TPoint ClientToScreen(TWindowHandle window, TPoint point) override;
    void SetFocus(TWindowHandle window) override;
    bool IsDescendantWindow(TWindowHandle ancestor, TWindowHandle window) override;
    std::unique_ptr<TWindowCanvas> CreateCanvas(TWindowHandle window) override;
    TSize TextExtent(const TFont& font, const std::string& text) override;
    bool ProcessPendingEvents() override;
    bool EventsPending() override;
    void WaitForEvents(const TLoopWakeup& wake, int timeoutMs) override;
    // False while the page is hidden (another tab, a minimised browser): the loop paints it once it shows.
    bool WindowCanBeSeen(TWindowHandle window) override;
    int ScreenDPI() override { return dpi_; }
    // The page's own modal <dialog>; the loop runs (and the browser has its turns) until it is dismissed.
    void MessageBox(const std::string& text) override;

private:
    struct TWindow {
        TWindowHandle parent = 0;
        TWindowKind kind = wkChild;
        bool surface = false; // draws with OpenGL on a canvas of its own
        bool button = false;  // shown as the page's own push button
        bool mapped = false;
        TShowMode mode = smNormal;
        std::int32_t x = 0, y = 0, width = 0, height = 0;
        std::string caption;
    };

    TWindow* Find(TWindowHandle window);
    void Place(TWindowHandle window);
    // Covers the viewport with a top-level shown maximized or full-screen, and tells the toolkit.
    void CoverViewport(TWindowHandle window, TWindow& w);
    // Queues what a window system reports when a window appears: its mapping, and exposures of it and of
    // every mapped window below it.
    void QueueExposures(TWindowHandle window);
    void ViewportChanged();
    void Forget(TWindowHandle window);

    std::map<TWindowHandle, TWindow> windows_;
    std::vector<TWindowHandle> order_; // creation order
    std::deque<TWindowEvent> queue_;   // events the backend makes itself (mapping, exposures, sizes)
    TWindowHandle nextHandle_ = 1;
    TWindowHandle focus_ = 0;
    int dpi_ = 96;
};
