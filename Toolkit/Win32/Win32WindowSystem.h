// The window system over the Windows API, with text through GDI.
#pragma once

#include "Toolkit/WindowSystem.h"
#include "Toolkit/Win32/Win32Api.h"

#include <deque>
#include <map>
#include <memory>
#include <vector>

class TWin32Fonts;

// The window system of the desktop the program runs on.
std::unique_ptr<TWindowSystem> CreateWin32WindowSystem();
// Makes CreateWin32WindowSystem the application's default window system.
void RegisterWin32WindowSystem();

// Windows sends some messages while a call is still inside it (creating, showing, destroying a window);
// the events they make are queued, so the toolkit hears of them from the loop only, as from X11.
class TWin32WindowSystem : public TWindowSystem {
public:
    TWin32WindowSystem();
    ~TWin32WindowSystem() override;

    const char* Name() const override { return "win32"; }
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
    // False while the window or an ancestor is hidden, or its top-level window is minimised. Whether it is
    // covered the system does not tell cheaply: a covered window counts as seen.
    bool WindowCanBeSeen(TWindowHandle window) override;
    // Every length the toolkit gives or is given is in 96-dpi units; the windows, the drawing and the
    // events are in the screen's pixels, ScreenDPI() / 96 as many. The program declares itself aware of
    // each monitor's resolution (its manifest), so the system does not stretch its pixels: the resolution
    // is the desktop's at start, and the one of the monitor a window has moved to since (WM_DPICHANGED),
    // for all the windows alike. A program that declares nothing is shown at 96 dpi by the system.
    int ScreenDPI() override { return dpi_; }

    // The window class of the toolkit's windows, and the one of the windows created with wfOwnDrawable
    // (CS_OWNDC: one device context for the window's life, as an OpenGL context on it expects).
    static const wchar_t* WindowClassName() { return L"TabletsWindow"; }
    static const wchar_t* OwnDrawableClassName() { return L"TabletsOwnDCWindow"; }

private:
    struct TWindowData {
        TWindowKind kind = wkChild;
        DWORD style = 0;
        DWORD exStyle = 0;
        TShowMode mode = smNormal;
        bool mapped = false;
        bool iconic = false; // a top-level window minimised
        // The client area as last set or reported, in 96-dpi units (parent-relative for a child), which a
        // change of resolution lays out again.
        std::int32_t x = 0, y = 0, width = 0, height = 0;
    };

    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void Queue(TWindowEvent event) { queue_.push_back(std::move(event)); }
    void QueueKey(const MSG& message, const std::string& text);
    void QueueMouseButton(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // Enter and leave events for the windows the pointer came into or left, as on X11: a window the
    // pointer moves from into a child still holds it.
    void TrackPointer(HWND under);
    // The window under the pointer at a mouse message's point.
    HWND PointerWindow(HWND window, LPARAM lParam) const;
    void QueueConfigure(HWND window);
    TWindowData* Data(HWND window);
    // The outer rectangle of a window whose client area is (x, y, width, height) on the screen or parent.
    RECT OuterRect(const TWindowData& data, int x, int y, int width, int height) const;
    void Forget(HWND window);
    // A length in 96-dpi units in the screen's pixels, and back.
    int ToDevice(int v) const { return ScaleToDevice(v, dpi_); }
    int FromDevice(int v) const { return ScaleFromDevice(v, dpi_); }
    // The rectangle of the monitor the window is on (the primary one when it is on none), in pixels.
    static RECT MonitorRect(HWND window);
    // A full-screen window covers its monitor again (its size or resolution changed).
    void CoverMonitor(HWND window);
    // The resolution changed to `dpi` as `window` moved onto another monitor, which suggests its new outer
    // rectangle: every window is laid out again at the new resolution.
    void ChangeResolution(HWND window, int dpi, const RECT* suggested);
    // Serves the toolkit's loop (its posted calls, hand-offs, timers and paints, not the native events)
    // from inside a modal loop of the system, on its periodic timer.
    void ServeInsideSystemLoop();
    void EndSystemLoopTimer();

    // The timer that wakes a system loop: its id on the window that entered it, and its period (the
    // shortest the system keeps).
    static constexpr UINT_PTR systemLoopTimer = 0x7AB1;
    static constexpr UINT systemLoopPeriodMs = USER_TIMER_MINIMUM;

    int dpi_ = 96;
    std::unique_ptr<TWin32Fonts> fonts_;
    HDC measureDc_ = nullptr;
    std::map<HWND, TWindowData> windows_;
    std::deque<TWindowEvent> queue_;
    int destroying_ = 0;              // inside our own DestroyWindow: WM_DESTROY is expected
    std::vector<HWND> pointerIn_;     // the windows holding the pointer, innermost first
    HWND capture_ = nullptr;          // the window that took the mouse at a press, until the last release
    int systemLoopDepth_ = 0;         // system move, size or menu loops running
    HWND systemLoopWindow_ = nullptr; // the window that entered the outermost one, holding the timer
    bool servingInsideSystemLoop_ = false;
};
