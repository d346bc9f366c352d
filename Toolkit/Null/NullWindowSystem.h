// A window system without a display, for tests: it keeps a model of the windows the toolkit creates,
// queues the events a test injects (and the ones a real server would send: exposures on mapping, the new
// size of a maximized window), records drawing and message boxes, and waits only on the wake-up descriptor.
#pragma once

#include "Toolkit/WindowSystem.h"

#include <deque>
#include <map>
#include <string>
#include <vector>

struct TNullWindow {
    TWindowHandle Handle = 0;
    TCreateParams Params;
    TWindowHandle Parent = 0;
    std::int32_t X = 0, Y = 0, Width = 0, Height = 0;
    bool Mapped = false;
    bool Covered = false; // SetCovered: the window system says nothing of it can be seen
    TShowMode Mode = smNormal;
    std::string Caption;
};

class TNullWindowSystem : public TWindowSystem {
public:
    explicit TNullWindowSystem(TSize screen = {1280, 1024}) : screen_(screen) {}

    const char* Name() const override { return "null"; }
    TSize ScreenSize() override { return screen_; }
    TRect MonitorBounds() override {
        return monitor_.Width() > 0 ? monitor_ : Bounds(0, 0, screen_.cx, screen_.cy);
    }
    TWindowHandle CreateWindow(const TCreateParams& params) override;
    void DestroyWindow(TWindowHandle window) override;
    void ShowWindow(TWindowHandle window, TShowMode mode) override;
    void HideWindow(TWindowHandle window) override;
    void SetWindowBounds(TWindowHandle window, std::int32_t x, std::int32_t y, std::int32_t width,
                         std::int32_t height) override;
    void SetWindowCaption(TWindowHandle window, const std::string& caption) override;
    void RestackWindows(const std::vector<TWindowHandle>& topToBottom) override;
    TPoint ClientToScreen(TWindowHandle window, TPoint point) override;
    void SetFocus(TWindowHandle window) override { focus_ = window; }
    bool IsDescendantWindow(TWindowHandle ancestor, TWindowHandle window) override;
    std::unique_ptr<TWindowCanvas> CreateCanvas(TWindowHandle window) override;
    // Glyphs are 0.6 of the pixel height wide, lines 1.2 of it high.
    TSize TextExtent(const TFont& font, const std::string& text) override;
    bool ProcessPendingEvents() override;
    bool EventsPending() override { return !queue_.empty(); }
    void WaitForEvents(const TLoopWakeup& wake, int timeoutMs) override;
    // False while the window or an ancestor is covered (SetCovered); mapping is not asked, so tests may
    // paint windows they never show.
    bool WindowCanBeSeen(TWindowHandle window) override;
    int ScreenDPI() override { return dpi_; }
    // Records the text; `OnMessageBox`, if set, runs before the call returns.
    void MessageBox(const std::string& text) override;

    // ---- For tests ----
    void SetScreenSize(TSize screen) { screen_ = screen; }
    // The monitor MonitorBounds names; an empty one names the whole screen.
    void SetMonitorBounds(TRect monitor) { monitor_ = monitor; }
    // Covers or uncovers the window as another window (or iconifying) would, and queues the
    // weVisibilityChanged a real server's report would give.
    void SetCovered(TWindowHandle window, bool covered);
    void SetScreenDPI(int dpi) { dpi_ = dpi; }
    // Queues an event for the next ProcessPendingEvents.
    void Inject(const TWindowEvent& event) { queue_.push_back(event); }
    // Destroys the window and its descendants as another client would: the toolkit hears of it through
    // weDestroyed events, the innermost windows first.
    void DestroyFromOutside(TWindowHandle window);
    // The window, or nullptr when it does not exist (any more).
    const TNullWindow* Window(TWindowHandle window) const;
    // Live windows in creation order.
    std::vector<TWindowHandle> Windows() const;
    // The children of `parent` from bottom to top of the stacking order.
    std::vector<TWindowHandle> Children(TWindowHandle parent) const;
    // Mapped, with every ancestor mapped.
    bool Viewable(TWindowHandle window) const;
    TWindowHandle Focus() const { return focus_; }
    // Windows destroyed so far, in order (only the tops of destroyed trees).
    const std::vector<TWindowHandle>& Destroyed() const { return destroyed_; }
    const std::vector<std::string>& Messages() const { return messages_; }
    std::function<void(const std::string&)> OnMessageBox;
    // What was drawn: "FillRect <window> l,t,r,b #rrggbb", "Line ...", "FocusRect ...",
    // "Text <window> <text>".
    std::vector<std::string>& DrawLog() { return drawLog_; }

private:
    void QueueExposures(TWindowHandle window);
    void Forget(TWindowHandle window);

    TSize screen_;
    TRect monitor_;
    TWindowHandle nextHandle_ = 0x100;
    std::map<TWindowHandle, TNullWindow> windows_;
    std::vector<TWindowHandle> order_; // creation order, restacked by RestackWindows (bottom to top)
    std::deque<TWindowEvent> queue_;
    std::vector<TWindowHandle> destroyed_;
    std::vector<std::string> messages_;
    std::vector<std::string> drawLog_;
    TWindowHandle focus_ = 0;
    int dpi_ = 96;
};
