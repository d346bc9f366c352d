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
    // The program does not declare itself aware of the resolution, so the system shows it as at 96 dpi and
    // scales it as a whole.
    int ScreenDPI() override { return 96; }

    // The window class every toolkit window has.
    static const wchar_t* WindowClassName() { return L"TabletsWindow"; }

private:
    struct TWindowData {
        TWindowKind kind = wkChild;
        DWORD style = 0;
        DWORD exStyle = 0;
        TShowMode mode = smNormal;
        bool mapped = false;
        bool iconic = false; // a top-level window minimised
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

    std::unique_ptr<TWin32Fonts> fonts_;
    HDC measureDc_ = nullptr;
    std::map<HWND, TWindowData> windows_;
    std::deque<TWindowEvent> queue_;
    int destroying_ = 0;          // inside our own DestroyWindow: WM_DESTROY is expected
    std::vector<HWND> pointerIn_; // the windows holding the pointer, innermost first
    HWND capture_ = nullptr;      // the window that took the mouse at a press, until the last release
};
