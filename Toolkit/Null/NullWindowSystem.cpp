// The headless window system.
#include "Toolkit/Null/NullWindowSystem.h"

#include "Toolkit/MessageLoop.h"

#include <algorithm>
#include <cstdio>

namespace {

// Writes the colour's three components as two hex digits each after a '#', for example red 255,
// green 0, blue 128 gives "#ff0080"; the seven characters and the terminator fill the 8-byte
// buffer exactly.
std::string Hex(TColor color) {
    char text[8];
    const std::uint32_t rgb = ColorToRGB(color);
    std::snprintf(text, sizeof text, "#%02x%02x%02x", GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
    return text;
}

// A canvas that draws nothing and appends one text line per call to the log it was given, such as
// "FillRect 3 0,0,10,10 #ff0000". It holds the log by reference, so it must not outlive that
// vector.
class TNullCanvas : public TWindowCanvas {
public:
    TNullCanvas(std::vector<std::string>& log, TWindowHandle window) : log_(log), window_(window) {}
    void FillRect(const TRect& r, TColor color) override {
        log_.push_back(Format("FillRect %lu %d,%d,%d,%d ", static_cast<unsigned long>(window_), r.Left, r.Top,
                              r.Right, r.Bottom) +
                       Hex(color));
    }
    void Line(int x1, int y1, int x2, int y2, TColor color) override {
        log_.push_back(Format("Line %lu %d,%d,%d,%d ", static_cast<unsigned long>(window_), x1, y1, x2, y2) +
                       Hex(color));
    }
    void DrawFocusRect(const TRect& r, TColor color) override {
        log_.push_back(Format("FocusRect %lu %d,%d,%d,%d ", static_cast<unsigned long>(window_), r.Left,
                              r.Top, r.Right, r.Bottom) +
                       Hex(color));
    }
    // Only the window and the text are logged; the rectangle, font and alignment leave no trace.
    void DrawText(const TRect&, const std::string& text, const TFont&, TTextAlignment) override {
        log_.push_back(Format("Text %lu ", static_cast<unsigned long>(window_)) + text);
    }

private:
    std::vector<std::string>& log_;
    TWindowHandle window_;
};

} // namespace

// A child needs a parent that exists, and only a child records one: other kinds get parent 0
// whatever WndParent says. Sizes are kept at least 1, so a 0×0 request becomes 1×1. The new handle
// is appended to order_, which puts it on top.
TWindowHandle TNullWindowSystem::CreateWindow(const TCreateParams& params) {
    if (params.Kind == wkChild && windows_.count(params.WndParent) == 0)
        throw Exception(Format("cannot create a window: parent window 0x%lx does not exist",
                               static_cast<unsigned long>(params.WndParent)));
    TNullWindow window;
    window.Handle = nextHandle_++;
    window.Params = params;
    window.Parent = params.Kind == wkChild ? params.WndParent : 0;
    window.X = params.X;
    window.Y = params.Y;
    window.Width = std::max(params.Width, 1);
    window.Height = std::max(params.Height, 1);
    window.Caption = params.Caption;
    windows_[window.Handle] = window;
    order_.push_back(window.Handle);
    return window.Handle;
}

// Children are forgotten first, recursively. The window is erased from windows_ and order_
// together because Children() looks up every entry of order_ with at(). Its queued events and the
// focus go as well.
void TNullWindowSystem::Forget(TWindowHandle window) {
    for (TWindowHandle child : Children(window))
        Forget(child);
    windows_.erase(window);
    order_.erase(std::remove(order_.begin(), order_.end(), window), order_.end());
    std::erase_if(queue_, [window](const TWindowEvent& e) { return e.Window == window; });
    if (focus_ == window) focus_ = 0;
}

// The notification comes before Forget, while the window can still be looked up. Only this window
// is notified and recorded in destroyed_. An unknown handle does nothing, so a second destroy is
// harmless.
void TNullWindowSystem::DestroyWindow(TWindowHandle window) {
    if (windows_.count(window) == 0) return;
    NotifyWindowDestroying(window);
    Forget(window);
    destroyed_.push_back(window);
}

// The subtree is collected children first, and each window in it is notified. The weDestroyed
// events are queued only after Forget, because Forget removes every queued event of those windows
// and would drop them.
void TNullWindowSystem::DestroyFromOutside(TWindowHandle window) {
    if (windows_.count(window) == 0) return;
    std::vector<TWindowHandle> gone;
    const std::function<void(TWindowHandle)> collect = [&](TWindowHandle w) {
        for (TWindowHandle child : Children(w))
            collect(child);
        gone.push_back(w);
    };
    collect(window);
    for (TWindowHandle w : gone)
        NotifyWindowDestroying(w);
    Forget(window);
    for (TWindowHandle w : gone) {
        TWindowEvent event;
        event.Kind = weDestroyed;
        event.Window = w;
        queue_.push_back(event);
    }
}

// The walk starts at the window itself, so a window counts as its own descendant; ancestor 0 never
// matches.
bool TNullWindowSystem::IsDescendantWindow(TWindowHandle ancestor, TWindowHandle window) {
    if (ancestor == 0) return false;
    for (const TNullWindow* w = Window(window); w != nullptr; w = Window(w->Parent))
        if (w->Handle == ancestor) return true;
    return false;
}

// Every window up to a top-level one must be mapped. A chain that reaches a parent handle no
// longer known ends the loop and gives false.
bool TNullWindowSystem::Viewable(TWindowHandle window) const {
    for (const TNullWindow* w = Window(window); w != nullptr; w = Window(w->Parent)) {
        if (!w->Mapped) return false;
        if (w->Parent == 0) return true;
    }
    return false;
}

// Only coverage counts here, not mapping. A cover on any ancestor hides the window, and an unknown
// handle counts as seen.
bool TNullWindowSystem::WindowCanBeSeen(TWindowHandle window) {
    for (const TNullWindow* w = Window(window); w != nullptr; w = Window(w->Parent))
        if (w->Covered) return false;
    return true;
}

// The event is queued even when the flag does not change; the loop answers it by repainting
// windows that can now be seen.
void TNullWindowSystem::SetCovered(TWindowHandle window, bool covered) {
    auto it = windows_.find(window);
    if (it == windows_.end()) return;
    it->second.Covered = covered;
    TWindowEvent event;
    event.Kind = weVisibilityChanged;
    event.Window = window;
    queue_.push_back(event);
}

// Depth first, each parent's exposure before its children's. A window that is not viewable is
// skipped together with its subtree.
void TNullWindowSystem::QueueExposures(TWindowHandle window) {
    if (!Viewable(window)) return;
    TWindowEvent expose;
    expose.Kind = weExpose;
    expose.Window = window;
    queue_.push_back(expose);
    for (TWindowHandle child : Children(window))
        QueueExposures(child);
}

// Any mode but smNormal on a top-level window takes the monitor's bounds and queues weConfigure,
// even when it is already shown. The map and its exposures happen once: showing a mapped window
// again queues neither.
void TNullWindowSystem::ShowWindow(TWindowHandle window, TShowMode mode) {
    auto it = windows_.find(window);
    if (it == windows_.end()) return;
    TNullWindow& w = it->second;
    w.Mode = mode;
    if (w.Parent == 0 && mode != smNormal) {
        // What a window manager (or the toolkit without one) does to a maximized window.
        const TRect monitor = MonitorBounds();
        w.X = monitor.Left;
        w.Y = monitor.Top;
        w.Width = monitor.Width();
        w.Height = monitor.Height();
        TWindowEvent configure;
        configure.Kind = weConfigure;
        configure.Window = window;
        configure.X = w.X;
        configure.Y = w.Y;
        configure.Width = w.Width;
        configure.Height = w.Height;
        queue_.push_back(configure);
    }
    if (w.Mapped) return;
    w.Mapped = true;
    TWindowEvent mapped;
    mapped.Kind = weMapped;
    mapped.Window = window;
    queue_.push_back(mapped);
    QueueExposures(window);
}

// Nothing is queued for the windows that become uncovered.
void TNullWindowSystem::HideWindow(TWindowHandle window) {
    auto it = windows_.find(window);
    if (it == windows_.end() || !it->second.Mapped) return;
    it->second.Mapped = false;
    TWindowEvent unmapped;
    unmapped.Kind = weUnmapped;
    unmapped.Window = window;
    queue_.push_back(unmapped);
}

// Sizes are kept at least 1, and unlike ShowWindow no weConfigure is queued.
void TNullWindowSystem::SetWindowBounds(TWindowHandle window, std::int32_t x, std::int32_t y,
                                        std::int32_t width, std::int32_t height) {
    auto it = windows_.find(window);
    if (it == windows_.end()) return;
    it->second.X = x;
    it->second.Y = y;
    it->second.Width = std::max(width, 1);
    it->second.Height = std::max(height, 1);
}

void TNullWindowSystem::SetWindowCaption(TWindowHandle window, const std::string& caption) {
    auto it = windows_.find(window);
    if (it != windows_.end()) it->second.Caption = caption;
}

// The order_ vector runs bottom to top. With order_ [A,B,C,D] and topToBottom [B,D], the slots are
// 1 and 3 and bottomToTop is [D,B], so order_ becomes [A,D,C,B]. Handles that are not known take
// no slot and are dropped from the list.
void TNullWindowSystem::RestackWindows(const std::vector<TWindowHandle>& topToBottom) {
    // Keep every other window where it is; put these in the given order at the place of the lowest one.
    std::vector<std::size_t> slots;
    for (std::size_t i = 0; i < order_.size(); ++i)
        if (std::find(topToBottom.begin(), topToBottom.end(), order_[i]) != topToBottom.end())
            slots.push_back(i);
    std::vector<TWindowHandle> bottomToTop(topToBottom.rbegin(), topToBottom.rend());
    std::erase_if(bottomToTop, [this](TWindowHandle w) { return windows_.count(w) == 0; });
    for (std::size_t i = 0; i < slots.size() && i < bottomToTop.size(); ++i)
        order_[slots[i]] = bottomToTop[i];
}

// The window's own offset and each ancestor's are added. A point 1,1 in a child at 10,5 inside a
// top-level window at 100,200 gives 111,206.
TPoint TNullWindowSystem::ClientToScreen(TWindowHandle window, TPoint point) {
    for (const TNullWindow* w = Window(window); w != nullptr; w = Window(w->Parent)) {
        point.X += w->X;
        point.Y += w->Y;
    }
    return point;
}

// The canvas is made for any handle, known or not, and writes into drawLog_.
std::unique_ptr<TWindowCanvas> TNullWindowSystem::CreateCanvas(TWindowHandle window) {
    return std::make_unique<TNullCanvas>(drawLog_, window);
}

// A fixed-pitch estimate counted in bytes: pixel height 10 and "abc" give 3*10*3/5 = 18 wide and
// 10*6/5 = 12 high.
TSize TNullWindowSystem::TextExtent(const TFont& font, const std::string& text) {
    const int height = font.PixelHeight();
    return TSize{static_cast<std::int32_t>(text.size()) * height * 3 / 5, height * 6 / 5};
}

// Events go to the current loop through InputWindowEvent. A handler may destroy windows, and
// Forget then removes their events, so the queue can run dry before count does. The result reports
// whether anything was queued at the start.
bool TNullWindowSystem::ProcessPendingEvents() {
    // Only what was queued when the call began: handlers may queue more (a map queues exposures).
    std::size_t count = queue_.size();
    bool any = count > 0;
    while (count-- > 0 && !queue_.empty()) {
        TWindowEvent event = std::move(queue_.front());
        queue_.pop_front();
        InputWindowEvent(event);
    }
    return any;
}

// With events already queued it returns at once; otherwise it blocks on the loop's wake-up for at
// most timeoutMs.
void TNullWindowSystem::WaitForEvents(const TLoopWakeup& wake, int timeoutMs) {
    if (!queue_.empty()) return;
    wake.Wait(timeoutMs);
}

// It never blocks: the text is recorded and handed to OnMessageBox when that is set.
void TNullWindowSystem::MessageBox(const std::string& text) {
    messages_.push_back(text);
    if (OnMessageBox) OnMessageBox(text);
}

const TNullWindow* TNullWindowSystem::Window(TWindowHandle window) const {
    auto it = windows_.find(window);
    return it != windows_.end() ? &it->second : nullptr;
}

// Sorted by handle, not by stacking order.
std::vector<TWindowHandle> TNullWindowSystem::Windows() const {
    std::vector<TWindowHandle> all(order_.begin(), order_.end());
    std::sort(all.begin(), all.end());
    return all;
}

// Children come in stacking order, bottom first. Parent 0 gives an empty list, so top-level
// windows are nobody's children.
std::vector<TWindowHandle> TNullWindowSystem::Children(TWindowHandle parent) const {
    std::vector<TWindowHandle> children;
    for (TWindowHandle w : order_)
        if (windows_.at(w).Parent == parent && parent != 0) children.push_back(w);
    return children;
}
