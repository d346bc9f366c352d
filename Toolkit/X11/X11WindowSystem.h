// The window system over Xlib, with text through Xft and fontconfig.
#pragma once

#include "Toolkit/WindowSystem.h"

#include <X11/Xlib.h>

#include <bitset>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

class TX11Fonts;

// The window system on the display named by $DISPLAY. Raises Exception ("cannot open display \":99\"")
// when there is no display.
std::unique_ptr<TWindowSystem> CreateX11WindowSystem();
// Makes CreateX11WindowSystem the application's default window system.
void RegisterX11WindowSystem();

// The desktop's resolution from the X resources as `xrdb` sets them (the root window's RESOURCE_MANAGER
// text): Xft.dpi rounded to a whole number, within 96 (a program is never shown smaller than designed)
// and 480; 96 when the resources do not say or say something that is not a number.
int X11ScreenDPIFromResources(const char* resources);

class TX11WindowSystem : public TWindowSystem {
public:
    // Works on `display` (the process's connection, X11Display()); at the end closes the fonts, then the
    // display (CloseX11Display), then releases fontconfig. `dpi`: the desktop's resolution, 0 to read it
    // from the display's X resources (X11ScreenDPIFromResources).
    explicit TX11WindowSystem(Display* display, int dpi = 0);
    ~TX11WindowSystem() override;

    const char* Name() const override { return "x11"; }
    TSize ScreenSize() override;
    TRect MonitorBounds() override;
    void SetApplicationIcon(std::span<const TIconImage> images) override;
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
    void Flush() override;
    bool WindowCanBeSeen(TWindowHandle window) override;
    // Every length the toolkit gives or is given is in 96-dpi units; the windows, the drawing and the
    // events on the server are in its pixels, ScreenDPI() / 96 as many.
    int ScreenDPI() override { return dpi_; }

    Display* XDisplay() const { return display_; }
    // True when a window manager runs that supports the extended hint `atom`.
    bool WindowManagerSupports(Atom atom);

private:
    struct TWindowData {
        TWindowKind kind = wkChild;
        Window parent = 0;
        Visual* visual = nullptr;
        int depth = 0;
        Colormap colormap = 0;
        bool ownColormap = false;
        bool fixedSize = false;
        bool mapped = false;    // asked to be mapped
        bool shown = false;     // mapped, as the server last reported
        bool obscured = false;  // wholly covered, as the server last reported
        bool iconic = false;    // iconic, as the window manager's WM_STATE last said
        bool takeFocus = false; // a dialog takes the focus once it can be seen
        bool ownerless = true;  // a top-level window shown for no other
        TShowMode mode = smNormal;
        // The position as last set or reported, in the server's pixels: in the parent for a child, on the
        // screen for a top-level.
        int x = 0, y = 0;
        int width = 1, height = 1; // as last set or reported
    };
    struct TMonitor {
        TRect Bounds; // in the server's pixels
        bool Primary = false;
    };
    struct TAtoms;

    void Translate(XEvent& event);
    // The monitors as the server's layout has them (RandR's monitors, else Xinerama's screens), each within
    // the screen; the whole screen when there is no layout.
    std::vector<TMonitor> Monitors();
    // The monitor that shows most of `near` when one shows any of it, else the primary one, else the one
    // under the pointer; in the server's pixels.
    TRect MonitorRect(const TRect* near);
    // Moves a window that covers its monitor onto the monitor it is on, at that monitor's size.
    void CoverMonitor(Window window, TWindowData& data);
    // True when a window manager runs that puts a window shown in `mode` in place itself.
    bool WindowManagerPlaces(TShowMode mode);
    // After the screen's size or monitor layout changed.
    void ScreenChanged();
    void SetIconProperty(Window window);
    void SetTopLevelProperties(Window window, const TCreateParams& params);
    void SetSizeHints(Window window, const TWindowData& data, int x, int y, int width, int height);
    void ApplyState(Window window, TWindowData& data, TShowMode mode);
    void SendStateMessage(Window window, long action, Atom first, Atom second);
    // Gives `window` the keyboard focus, through the window manager when there is one.
    void ActivateWindow(Window window);
    TWindowData* Data(Window window);
    // The window manager's WM_STATE of a top-level window (WithdrawnState when it has none).
    long ReadWMState(Window window);
    // ClientToScreen asked of the server, in its pixels.
    TPoint QueryClientToScreen(Window window, TPoint point);
    // A length in 96-dpi units in the server's pixels, and back.
    int ToDevice(int v) const { return ScaleToDevice(v, dpi_); }
    int FromDevice(int v) const { return ScaleFromDevice(v, dpi_); }
    // Drops what the toolkit keeps of `window` and its descendants (colormaps included); returns them.
    std::vector<Window> Forget(Window window);
    // Prints the X errors held so far, but those about windows another client destroyed.
    void PrintHeldErrors();
    // Sends the withdrawals and destructions of top-level windows held back until now (see HideWindow).
    void RemoveHeldBackWindows();

    Display* display_;
    Window root_;
    int dpi_;
    std::unique_ptr<TAtoms> atoms_;
    std::unique_ptr<TX11Fonts> fonts_;
    // RandR's first event code, -1 without the extension; whether it tells monitors (version 1.5).
    int randrEventBase_ = -1;
    bool randrMonitors_ = false;
    // _NET_WM_ICON of every top-level window, as SetApplicationIcon last gave it.
    std::vector<unsigned long> icon_;
    std::map<Window, TWindowData> windows_;
    // The latest windows another client destroyed, oldest first: the errors of requests that reached
    // them after they had gone are nobody's fault (PrintHeldX11Errors).
    std::deque<Window> destroyedElsewhere_;
    // Top-level windows to withdraw (false) or destroy (true) once the loop has control again, in order.
    std::vector<std::pair<Window, bool>> heldBackRemovals_;
    // For double clicks.
    Window lastPressWindow_ = 0;
    unsigned lastPressButton_ = 0;
    Time lastPressTime_ = 0;
    int lastPressX_ = 0, lastPressY_ = 0;
    // The keys held down (by key code), across all windows: a key pressed in one window keeps repeating
    // in the next, as when a message box closes on Return and the main window comes up under it.
    std::bitset<256> keysDown_;
};
