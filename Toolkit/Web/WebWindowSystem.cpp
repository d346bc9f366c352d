// The window system over a web page: the C++ half. It keeps the model of the toolkit's windows (parents,
// places, mapping) and asks the page (Toolkit/Web/WebPage.js) to mirror it in elements; it takes the
// page's queued input and makes the events a window system reports of itself (mapping, exposures, the
// viewport's size).
#include "Toolkit/Web/WebWindowSystem.h"

#include "Toolkit/MessageLoop.h"
#include "Toolkit/StdCtrls.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>

namespace {

// What the page's queue holds (the EV_ constants of WebPage.js).
enum TPageEventKind {
    pkNone = 0,
    pkMouseDown = 1,
    pkMouseUp = 2,
    pkMouseMove = 3,
    pkKeyDown = 4,
    pkKeyUp = 5,
    pkViewport = 6,
    pkMessageClosed = 7,
    pkVisibility = 8,
    // A context event carries its window in pfWindow and a flag in pfX; both go to the registered
    // context handler as they come.
    pkContext = 9,
};

// The fields of one queued event, in the order TakePageEvent writes them.
enum TPageEventField { pfKind, pfWindow, pfX, pfY, pfButton, pfShift, pfKey, pfRepeat, pfCount };

// clang-format off
EM_JS(int, tablets_page_ready, (), { return Module['tabletsPage'] ? 1 : 0; });
// These calls use Module['tabletsPage'] without checking it; CreateWebWindowSystem checks that it
// exists before a window system is made.
EM_JS(int, tablets_viewport_width, (), { return Module['tabletsPage'].viewportWidth(); });
EM_JS(int, tablets_viewport_height, (), { return Module['tabletsPage'].viewportHeight(); });
EM_JS(double, tablets_pixel_ratio, (), { return Module['tabletsPage'].pixelRatio(); });
// `kind` is the code CreateWindow computes: 0 for a plain child, 1 top-level, 2 dialog, 3 a child
// with its own drawable (a canvas).
EM_JS(void, tablets_create, (int handle, int parent, int kind, int x, int y, int width, int height), {
    Module['tabletsPage'].create(handle, parent, kind, x, y, width, height);
});
EM_JS(void, tablets_make_button, (int handle, const char* caption), {
    Module['tabletsPage'].makeButton(handle, UTF8ToString(caption));
});
EM_JS(void, tablets_destroy, (int handle), { Module['tabletsPage'].destroy(handle); });
EM_JS(void, tablets_forget, (int handle), { Module['tabletsPage'].forget(handle); });
EM_JS(void, tablets_show, (int handle, int visible), { Module['tabletsPage'].show(handle, visible !== 0); });
// x, y, width and height are in the toolkit's units; dw and dh are the same width and height
// scaled to device pixels at the page's DPI.
EM_JS(void, tablets_place, (int handle, int x, int y, int width, int height, int dw, int dh), {
    Module['tabletsPage'].place(handle, x, y, width, height, dw, dh);
});
EM_JS(void, tablets_caption, (int handle, const char* text), {
    Module['tabletsPage'].caption(handle, UTF8ToString(text));
});
// `handles` is a byte address into the heap; shifting it right by 2 gives the index of its first
// 32-bit entry in HEAP32.
EM_JS(void, tablets_restack, (const int* handles, int count), {
    var list = [];
    for (var i = 0; i < count; ++i) list.push(HEAP32[(handles >> 2) + i]);
    Module['tabletsPage'].restack(list);
});
EM_JS(void, tablets_focus, (int handle), { Module['tabletsPage'].focus(handle); });
EM_JS(void, tablets_background, (int handle, int rgb), { Module['tabletsPage'].background(handle, rgb); });
EM_JS(int, tablets_text_width, (int pixelHeight, int bold, const char* text), {
    return Module['tabletsPage'].textWidth(pixelHeight, bold !== 0, UTF8ToString(text));
});
// Writes at most `size` bytes, terminator included, and returns the selector's length in
// characters; without a page the selector is empty.
EM_JS(int, tablets_canvas_selector, (int handle, char* out, int size), {
    var selector = Module['tabletsPage'] ? Module['tabletsPage'].canvasSelector(handle) : "";
    stringToUTF8(selector, out, size);
    return selector.length;
});
EM_JS(int, tablets_canvas_width, (int handle), { return Module['tabletsPage'].canvasSize(handle)[0]; });
EM_JS(int, tablets_canvas_height, (int handle), { return Module['tabletsPage'].canvasSize(handle)[1]; });
EM_JS(void, tablets_frame_presented, (), {
    if (Module['tabletsPage']) Module['tabletsPage'].framePresented();
});
EM_JS(int, tablets_page_hidden, (), { return Module['tabletsPage'].hidden() ? 1 : 0; });
EM_JS(void, tablets_watch_context, (const char* selector), {
    if (Module['tabletsPage']) Module['tabletsPage'].watchContext(UTF8ToString(selector));
});
EM_JS(int, tablets_context_lost, (const char* selector), {
    return Module['tabletsPage'] && Module['tabletsPage'].contextLost(UTF8ToString(selector)) ? 1 : 0;
});
EM_JS(void, tablets_fail, (const char* text), {
    if (Module['tabletsPage']) Module['tabletsPage'].fail(UTF8ToString(text));
    else console.error(UTF8ToString(text));
});
EM_JS(int, tablets_events_pending, (), { return Module['tabletsPage'].pending() ? 1 : 0; });
// Writes the fields of the next queued event to `fields` and its text to `text`; false when none.
EM_JS(int, tablets_take_event, (int* fields, char* text, int textSize), {
    var e = Module['tabletsPage'].take();
    if (e === null) return 0;
    var values = [e.kind, e.window || 0, e.x || 0, e.y || 0, e.button || 0, e.shift || 0, e.key || 0,
                  e.repeat || 0];
    for (var i = 0; i < values.length; ++i) HEAP32[(fields >> 2) + i] = values[i];
    stringToUTF8(e.text || "", text, textSize);
    return 1;
});
// An asynchronous import: the C++ caller stays suspended until the page's wait settles, so the
// page's event loop keeps running meanwhile.
EM_ASYNC_JS(void, tablets_wait, (int ms), { await Module['tabletsPage'].wait(ms); });
EM_JS(int, tablets_show_message, (const char* text), {
    return Module['tabletsPage'].showMessage(UTF8ToString(text));
});
EM_JS(int, tablets_message_open, (int id), { return Module['tabletsPage'].messageOpen(id) ? 1 : 0; });
EM_JS(void, tablets_ended, (), { if (Module['tabletsPage']) Module['tabletsPage'].ended(); });
// clang-format on

TWebContextHandler contextHandler = nullptr;

// Handles are passed to the page as plain ints; the handles CreateWindow gives out are small
// counter values.
int ToJS(TWindowHandle window) {
    return static_cast<int>(window);
}

// The page's pixel ratio times 96, rounded: a ratio of 1.5 gives 144, 1.25 gives 120; a zero or
// negative ratio falls back to 96.
int DPIOfPage() {
    const double ratio = tablets_pixel_ratio();
    return ratio > 0 ? static_cast<int>(std::lround(96 * ratio)) : 96;
}

// The page draws every control it shows itself: a paint only tells a plain window's colour.
class TWebCanvas : public TWindowCanvas {
public:
    // The size is the window's when the canvas was made; it is not updated afterwards.
    TWebCanvas(TWindowHandle window, TSize size) : window_(window), size_(size) {}
    // Only a fill that covers the whole window reaches the page, as its background. In a 100×50
    // window, (0,0)–(100,50) sets the colour, while (10,10)–(20,20) is dropped.
    void FillRect(const TRect& r, TColor color) override {
        if (r.Left <= 0 && r.Top <= 0 && r.Right >= size_.cx && r.Bottom >= size_.cy)
            tablets_background(ToJS(window_), static_cast<int>(ColorToRGB(color)));
    }
    void Line(int, int, int, int, TColor) override {}
    void DrawFocusRect(const TRect&, TColor) override {}
    void DrawText(const TRect&, const std::string&, const TFont&, TTextAlignment) override {}

private:
    TWindowHandle window_;
    TSize size_;
};

} // namespace

std::unique_ptr<TWindowSystem> CreateWebWindowSystem() {
    if (!tablets_page_ready()) throw Exception("the page lacks its half of the window system (WebPage.js)");
    return std::make_unique<TWebWindowSystem>();
}

void RegisterWebWindowSystem() {
    SetDefaultWindowSystemFactory(CreateWebWindowSystem);
}

// A selector longer than the 128-byte buffer comes back cut short; without a page it comes back
// empty.
std::string WebCanvasSelector(TWindowHandle window) {
    char selector[128] = {};
    tablets_canvas_selector(ToJS(window), selector, sizeof selector);
    return selector;
}

TSize WebCanvasSize(TWindowHandle window) {
    return TSize{tablets_canvas_width(ToJS(window)), tablets_canvas_height(ToJS(window))};
}

void WebFramePresented() {
    tablets_frame_presented();
}

// There is one handler for the program: a later call replaces the earlier one.
void WebWatchContextLoss(const std::string& selector, TWebContextHandler handler) {
    contextHandler = handler;
    tablets_watch_context(selector.c_str());
}

bool WebContextLost(const std::string& selector) {
    return tablets_context_lost(selector.c_str()) != 0;
}

void WebReportFailure(const std::string& text) {
    tablets_fail(text.c_str());
}

TWebWindowSystem::TWebWindowSystem() : dpi_(DPIOfPage()) {}

// Tells the page the window system is gone; the page call does nothing when the page has no half.
TWebWindowSystem::~TWebWindowSystem() {
    tablets_ended();
}

TSize TWebWindowSystem::ScreenSize() {
    return TSize{tablets_viewport_width(), tablets_viewport_height()};
}

TWebWindowSystem::TWindow* TWebWindowSystem::Find(TWindowHandle window) {
    auto it = windows_.find(window);
    return it != windows_.end() ? &it->second : nullptr;
}

// A child's parent must already be in the model. Handles come from a counter and are never given
// out twice. A width or height below 1 is raised to 1.
TWindowHandle TWebWindowSystem::CreateWindow(const TCreateParams& params) {
    if (params.Kind == wkChild && Find(params.WndParent) == nullptr)
        throw Exception(Format("cannot create a window: parent window 0x%lx does not exist",
                               static_cast<unsigned long>(params.WndParent)));
    const TWindowHandle handle = nextHandle_++;
    TWindow w;
    w.parent = params.Kind == wkChild ? params.WndParent : 0;
    w.kind = params.Kind;
    // A window with a drawable of its own is what OpenGL draws on: here a canvas.
    w.surface = params.Kind == wkChild && params.Style.Contains(wfOwnDrawable);
    w.x = params.X;
    w.y = params.Y;
    w.width = std::max(params.Width, 1);
    w.height = std::max(params.Height, 1);
    w.caption = params.Caption;
    windows_[handle] = w;
    order_.push_back(handle);
    const int kind = w.surface ? 3 : params.Kind == wkTopLevel ? 1 : params.Kind == wkDialog ? 2 : 0;
    tablets_create(ToJS(handle), ToJS(w.parent), kind, w.x, w.y, w.width, w.height);
    // Sends the device-pixel size, which tablets_create does not carry.
    Place(handle);
    if (!w.caption.empty()) tablets_caption(ToJS(handle), w.caption.c_str());
    return handle;
}

void TWebWindowSystem::Place(TWindowHandle window) {
    const TWindow* w = Find(window);
    if (w == nullptr) return;
    tablets_place(ToJS(window), w->x, w->y, w->width, w->height, ScaleToDevice(w->width, dpi_),
                  ScaleToDevice(w->height, dpi_));
}

// Children go first, depth-first. The loop walks a copy of order_ because each nested Forget
// erases from it. Queued events for the window are dropped, so none is delivered after it is gone.
void TWebWindowSystem::Forget(TWindowHandle window) {
    for (TWindowHandle child : std::vector<TWindowHandle>(order_))
        if (const TWindow* c = Find(child); c != nullptr && c->parent == window) Forget(child);
    windows_.erase(window);
    order_.erase(std::remove(order_.begin(), order_.end(), window), order_.end());
    std::erase_if(queue_, [window](const TWindowEvent& e) { return e.Window == window; });
    if (focus_ == window) focus_ = 0;
    tablets_forget(ToJS(window));
}

// Listeners hear of the end while the window is still in the model; the page then drops the
// element, and Forget clears the model for the window and its descendants.
void TWebWindowSystem::DestroyWindow(TWindowHandle window) {
    if (Find(window) == nullptr) return;
    NotifyWindowDestroying(window);
    tablets_destroy(ToJS(window));
    Forget(window);
}

// A push button of the toolkit becomes the page's own button at its first show, once only (the
// button flag). Its place and any focus it already had are sent again to the new element.
void TWebWindowSystem::ShowWindow(TWindowHandle window, TShowMode mode) {
    TWindow* w = Find(window);
    if (w == nullptr) return;
    // A push button of the toolkit is shown as the page's own: the browser draws it and its focus.
    if (!w->button && w->kind == wkChild && !w->surface && CurrentMessageLoop() != nullptr &&
        dynamic_cast<TButton*>(CurrentMessageLoop()->HandlerOf(window)) != nullptr) {
        w->button = true;
        tablets_make_button(ToJS(window), w->caption.c_str());
        Place(window);
        if (focus_ == window) tablets_focus(ToJS(window));
    }
    // Children always show normally; only a top-level shown in another mode is stretched over the
    // viewport.
    w->mode = w->kind == wkChild ? smNormal : mode;
    if (w->parent == 0 && w->mode != smNormal) CoverViewport(window, *w);
    const bool wasMapped = w->mapped;
    w->mapped = true;
    tablets_show(ToJS(window), 1);
    // Exposures are queued only when the window goes from unmapped to mapped, not when a mapped
    // window is shown again.
    if (!wasMapped) QueueExposures(window);
}

// Does nothing when the window already covers the viewport. Otherwise it moves and sizes the
// window and queues a weConfigure, so the toolkit learns the new bounds as it would from a window
// manager.
void TWebWindowSystem::CoverViewport(TWindowHandle window, TWindow& w) {
    const TSize viewport = ScreenSize();
    if (w.x == 0 && w.y == 0 && w.width == viewport.cx && w.height == viewport.cy) return;
    w.x = 0;
    w.y = 0;
    w.width = std::max<std::int32_t>(viewport.cx, 1);
    w.height = std::max<std::int32_t>(viewport.cy, 1);
    Place(window);
    TWindowEvent e;
    e.Kind = weConfigure;
    e.Window = window;
    e.X = w.x;
    e.Y = w.y;
    e.Width = w.width;
    e.Height = w.height;
    queue_.push_back(e);
}

// Queues weMapped for the window, then weExpose for it and each mapped descendant, depth-first
// through a stack. An unmapped window hides its whole subtree: with A holding a mapped B and an
// unmapped C, and C holding D, only A and B are exposed.
void TWebWindowSystem::QueueExposures(TWindowHandle window) {
    if (!WindowCanBeSeen(window)) return;
    TWindowEvent mapped;
    mapped.Kind = weMapped;
    mapped.Window = window;
    queue_.push_back(mapped);
    std::vector<TWindowHandle> pending{window};
    while (!pending.empty()) {
        const TWindowHandle h = pending.back();
        pending.pop_back();
        const TWindow* w = Find(h);
        if (w == nullptr || !w->mapped) continue;
        TWindowEvent e;
        e.Kind = weExpose;
        e.Window = h;
        e.Width = w->width;
        e.Height = w->height;
        queue_.push_back(e);
        for (TWindowHandle child : order_)
            if (const TWindow* c = Find(child); c != nullptr && c->parent == h) pending.push_back(child);
    }
}

// Hiding an unmapped or unknown window does nothing; otherwise it queues weUnmapped and no
// exposure.
void TWebWindowSystem::HideWindow(TWindowHandle window) {
    TWindow* w = Find(window);
    if (w == nullptr || !w->mapped) return;
    w->mapped = false;
    tablets_show(ToJS(window), 0);
    TWindowEvent e;
    e.Kind = weUnmapped;
    e.Window = window;
    queue_.push_back(e);
}

void TWebWindowSystem::SetWindowBounds(TWindowHandle window, std::int32_t x, std::int32_t y,
                                       std::int32_t width, std::int32_t height) {
    TWindow* w = Find(window);
    if (w == nullptr) return;
    // A top-level that covers the viewport keeps covering it, as a window manager keeps a full-screen one.
    if (w->parent == 0 && w->mode != smNormal && w->mapped) return;
    w->x = x;
    w->y = y;
    w->width = std::max(width, 1);
    w->height = std::max(height, 1);
    Place(window);
}

void TWebWindowSystem::SetWindowCaption(TWindowHandle window, const std::string& caption) {
    TWindow* w = Find(window);
    if (w == nullptr) return;
    w->caption = caption;
    tablets_caption(ToJS(window), caption.c_str());
}

// The order goes to the page as given; order_ in the model is left as it was.
void TWebWindowSystem::RestackWindows(const std::vector<TWindowHandle>& topToBottom) {
    std::vector<int> handles;
    for (TWindowHandle h : topToBottom)
        handles.push_back(ToJS(h));
    tablets_restack(handles.data(), static_cast<int>(handles.size()));
}

// Adds the offsets of the window and each ancestor up to the top-level. A child at (10,5) in a
// top-level at (100,50) maps the point (1,1) to (111,56).
TPoint TWebWindowSystem::ClientToScreen(TWindowHandle window, TPoint point) {
    for (const TWindow* w = Find(window); w != nullptr; w = Find(w->parent)) {
        point.X += w->x;
        point.Y += w->y;
        if (w->parent == 0) break;
    }
    return point;
}

// Any handle is taken here, known or not; Forget clears the focus when its window goes.
void TWebWindowSystem::SetFocus(TWindowHandle window) {
    focus_ = window;
    tablets_focus(ToJS(window));
}

// A window counts as its own descendant: the first step compares `window` itself with `ancestor`.
bool TWebWindowSystem::IsDescendantWindow(TWindowHandle ancestor, TWindowHandle window) {
    for (const TWindow* w = Find(window); w != nullptr; window = w->parent, w = Find(window))
        if (window == ancestor) return true;
    return false;
}

// An unknown window gets a canvas of size 0×0.
std::unique_ptr<TWindowCanvas> TWebWindowSystem::CreateCanvas(TWindowHandle window) {
    const TWindow* w = Find(window);
    return std::make_unique<TWebCanvas>(window, w != nullptr ? TSize{w->width, w->height} : TSize{0, 0});
}

// A font without a pixel height is measured at 11 pixels. The line height is the pixel height
// times 6/5, rounded up by the +4: 11 gives (66+4)/5 = 14.
TSize TWebWindowSystem::TextExtent(const TFont& font, const std::string& text) {
    const int height = font.PixelHeight() > 0 ? font.PixelHeight() : 11;
    return TSize{tablets_text_width(height, font.Style().Contains(fsBold) ? 1 : 0, text.c_str()),
                 (height * 6 + 4) / 5};
}

bool TWebWindowSystem::EventsPending() {
    return !queue_.empty() || tablets_events_pending() != 0;
}

// Before each take from the page, the model's own queue is emptied. Events queued while handling
// one (configures, exposures, visibility changes) thus come out before the next page input.
// Returns true when anything was taken.
bool TWebWindowSystem::ProcessPendingEvents() {
    bool any = false;
    int fields[pfCount] = {};
    // Key text longer than the 15 bytes that fit here arrives cut short.
    char text[16] = {};
    for (;;) {
        if (!queue_.empty()) {
            TWindowEvent event = std::move(queue_.front());
            queue_.pop_front();
            any = true;
            if (Find(event.Window) != nullptr) InputWindowEvent(event);
            continue;
        }
        if (!tablets_take_event(fields, text, sizeof text)) break;
        any = true;
        TWindowEvent e;
        e.Window = static_cast<TWindowHandle>(fields[pfWindow]);
        e.X = fields[pfX];
        e.Y = fields[pfY];
        e.Button = static_cast<TMouseButton>(fields[pfButton]);
        // Bit n of the page's shift field sets the flag numbered n, for each flag from ssShift to
        // ssDouble.
        for (int flag = ssShift; flag <= ssDouble; ++flag)
            if (fields[pfShift] & (1 << flag)) e.Shift.Include(static_cast<TShiftStateFlag>(flag));
        switch (fields[pfKind]) {
        case pkMouseDown:
            e.Kind = weMouseDown;
            break;
        case pkMouseUp:
            e.Kind = weMouseUp;
            break;
        case pkMouseMove:
            e.Kind = weMouseMove;
            break;
        case pkKeyDown:
        case pkKeyUp:
            e.Kind = fields[pfKind] == pkKeyDown ? weKeyDown : weKeyUp;
            e.Key = static_cast<unsigned>(fields[pfKey]);
            e.Text = text;
            e.Repeat = fields[pfRepeat] != 0;
            // Keys go where the toolkit put the focus, else to the top-level the user sees.
            if (Find(e.Window) == nullptr)
                for (TWindowHandle h : order_)
                    if (const TWindow* w = Find(h); w->parent == 0 && w->mapped) e.Window = h;
            break;
        // Unlike input, this event is not delivered; whatever ViewportChanged queues comes out at
        // the next turn of the loop.
        case pkViewport:
            ViewportChanged();
            continue;
        case pkContext:
            // From the loop, never inside a frame: the handler may destroy and make contexts.
            if (contextHandler != nullptr) contextHandler(e.Window, e.X != 0);
            continue;
        // Each mapped top-level gets a weVisibilityChanged, delivered from the model's queue on
        // the following turns.
        case pkVisibility:
            for (TWindowHandle h : order_)
                if (const TWindow* w = Find(h); w->parent == 0 && w->mapped) {
                    TWindowEvent changed;
                    changed.Kind = weVisibilityChanged;
                    changed.Window = h;
                    queue_.push_back(changed);
                }
            continue;
        default:
            // A message was dismissed: the waiting MessageBox looks for itself.
            continue;
        }
        if (Find(e.Window) != nullptr) InputWindowEvent(e);
    }
    return any;
}

// Top-levels that cover the viewport are stretched to its new size. Only when the DPI changed are
// all windows placed again and exposures queued for the mapped top-levels; QueueExposures itself
// skips them while the page is hidden.
void TWebWindowSystem::ViewportChanged() {
    const int dpi = DPIOfPage();
    const bool rescaled = dpi != dpi_;
    dpi_ = dpi;
    for (TWindowHandle h : std::vector<TWindowHandle>(order_)) {
        TWindow* w = Find(h);
        if (w == nullptr) continue;
        if (w->parent == 0 && w->mode != smNormal && w->mapped) CoverViewport(h, *w);
        // The canvases take the new resolution's pixels; the viewer's next paint follows it.
        if (rescaled) Place(h);
    }
    if (rescaled)
        for (TWindowHandle h : order_)
            if (const TWindow* w = Find(h); w->parent == 0 && w->mapped) QueueExposures(h);
}

// Returns at once when events are waiting or the wake-up is signalled; otherwise it hands the wait
// to the page for at most `timeoutMs`.
void TWebWindowSystem::WaitForEvents(const TLoopWakeup& wake, int timeoutMs) {
    if (EventsPending()) return;
    // The wake-up's word: non-zero while signalled (Toolkit/Web/LoopWakeup.cpp).
    const auto* signalled = reinterpret_cast<const volatile std::uint32_t*>(wake.NativeHandle());
    if (signalled != nullptr && *signalled != 0) return;
    tablets_wait(timeoutMs);
}

// Never visible while the page is hidden. Otherwise every window from this one up to its top-level
// must be mapped; a chain that reaches a missing parent counts as not visible.
bool TWebWindowSystem::WindowCanBeSeen(TWindowHandle window) {
    if (tablets_page_hidden()) return false;
    for (const TWindow* w = Find(window); w != nullptr; w = Find(w->parent)) {
        if (!w->mapped) return false;
        if (w->parent == 0) return true;
    }
    return false;
}

// Keeps the loop running until the page reports the message closed; the pkMessageClosed event only
// wakes the loop so that the condition is checked again.
void TWebWindowSystem::MessageBox(const std::string& text) {
    const int id = tablets_show_message(text.c_str());
    MessageLoop().RunUntil([id] { return tablets_message_open(id) == 0; });
}
