// The platform-neutral window-system interface: what a backend does (windows, drawing, events, the message
// box) and the event records it reports. The X11 realisation lives in Toolkit/X11/, a headless one for
// tests in Toolkit/Null/. Backends never call application handlers: they hand TWindowEvent records to
// InputWindowEvent (MessageLoop.h), and the toolkit dispatches them.
#pragma once

#include "Toolkit/Graphics.h"
#include "Toolkit/Icons.h"
#include "Toolkit/LoopWakeup.h"
#include "Toolkit/WindowHooks.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// ---- Input ------------------------------------------------------------------------------------------------

enum TMouseButton { mbLeft, mbRight, mbMiddle };

enum TShiftStateFlag { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
using TShiftState = TSet<TShiftStateFlag>;

// Virtual key codes of the keys the toolkit cares about; letters and digits are their upper-case ASCII.
constexpr unsigned vkBack = 0x08;
constexpr unsigned vkTab = 0x09;
constexpr unsigned vkReturn = 0x0D;
constexpr unsigned vkEscape = 0x1B;
constexpr unsigned vkSpace = 0x20;
constexpr unsigned vkLeft = 0x25;
constexpr unsigned vkUp = 0x26;
constexpr unsigned vkRight = 0x27;
constexpr unsigned vkDown = 0x28;
constexpr unsigned vkUnknown = 0xFF;

// ---- Window creation --------------------------------------------------------------------------------------

enum TWindowKind {
    wkChild,    // a child window inside WndParent
    wkTopLevel, // an application window (a form)
    wkDialog,   // a fixed-size dialog window, centred by its creator, taking the focus when it appears
};

// Style flags a control may ask for. X11 always clips children and siblings and keeps a window's drawable
// for its whole life; Windows clips always too, and gives a wfOwnDrawable window a device context of its own
// for its life (a class with CS_OWNDC).
enum TWindowStyleFlag { wfClipSiblings, wfClipChildren, wfOwnDrawable };
using TWindowStyle = TSet<TWindowStyleFlag>;

// How a window is created. A control fills it in TWinControl::CreateParams.
struct TCreateParams {
    std::string Caption;
    std::int32_t X = 0, Y = 0, Width = 0, Height = 0; // client area; X, Y relative to the parent (or screen)
    TWindowHandle WndParent = 0;                      // the parent window of a wkChild
    TWindowKind Kind = wkChild;
    // The X visual id and depth to create the window with; 0 takes the parent's (the screen's for a
    // top-level). A visual other than the parent's gets its own colormap.
    unsigned long VisualId = 0;
    unsigned Depth = 0;
    TWindowStyle Style;
    // Top-level windows only:
    bool Decorated = true;          // false: no caption bar and no frame
    bool FixedSize = false;         // the window manager may not resize it
    TWindowHandle TransientFor = 0; // the window a dialog belongs to
};

// How a top-level window appears when it is shown.
enum TShowMode {
    smNormal,
    smMaximized,  // fills the work area, keeping its frame
    smFullScreen, // covers the whole screen without frame
};

// ---- Events -----------------------------------------------------------------------------------------------

enum TWindowEventKind {
    weExpose,       // part of the window needs painting (the toolkit coalesces these into one paint)
    wePaint,        // sent by the loop, never by a backend: paint the window now
    weConfigure,    // the window's position or size changed: X, Y (parent-relative), Width, Height
    weMouseDown,    // Button, Shift, X, Y (client pixels); ssDouble in Shift for the second press of a double
                    // click
    weMouseUp,      // Button, Shift, X, Y
    weMouseMove,    // Shift, X, Y
    weMouseEnter,   // X, Y
    weMouseLeave,   //
    weKeyDown,      // Key, Shift, Text (the UTF-8 text the key types, if any), Repeat
    weKeyUp,        // Key, Shift
    weCloseRequest, // the user (window manager) asks the window to close
    weMapped,       // the window became visible
    weUnmapped,     // the window became invisible
    weDestroyed,    // another client destroyed the window, and its descendants with it: the handle is gone
    weFocusIn,
    weFocusOut,
    weVisibilityChanged, // the window may have become visible or invisible (shown, iconified, covered or
                         // uncovered): WindowCanBeSeen tells which
};

struct TWindowEvent {
    TWindowEventKind Kind = weExpose;
    TWindowHandle Window = 0;
    std::int32_t X = 0, Y = 0, Width = 0, Height = 0;
    TMouseButton Button = mbLeft;
    TShiftState Shift;
    unsigned Key = 0;
    std::string Text;
    // weKeyDown: the key was already down, and this is its repetition while held.
    bool Repeat = false;
};

// Whatever owns a window and wants its events (a control). Registered per window in the message loop.
class TWindowEventHandler {
public:
    virtual void HandleWindowEvent(const TWindowEvent& event) = 0;

protected:
    ~TWindowEventHandler() = default;
};

// ---- The backend interface --------------------------------------------------------------------------------

class TWindowSystem {
public:
    virtual ~TWindowSystem() = default;
    virtual const char* Name() const = 0;

    virtual TSize ScreenSize() = 0;
    // The monitor the program's windows belong on, on the screen: the primary one, or the one under the
    // pointer when none is primary. A form that covers the screen covers this monitor, and a centred one
    // is centred on it. The whole screen when the window system tells no monitors.
    virtual TRect MonitorBounds() {
        const TSize screen = ScreenSize();
        return Bounds(0, 0, screen.cx, screen.cy);
    }

    // Creates a hidden window; raises Exception when the window system refuses.
    virtual TWindowHandle CreateWindow(const TCreateParams& params) = 0;
    // Calls NotifyWindowDestroying(window) while the window still exists, then destroys it with its
    // descendants.
    virtual void DestroyWindow(TWindowHandle window) = 0;
    // Maps the window; for a top-level, `mode` decides normal, maximized or full-screen (for full-screen a
    // window manager's full-screen state when one supports it, else the screen's size at (0, 0)).
    virtual void ShowWindow(TWindowHandle window, TShowMode mode) = 0;
    virtual void HideWindow(TWindowHandle window) = 0;
    virtual void SetWindowBounds(TWindowHandle window, std::int32_t x, std::int32_t y, std::int32_t width,
                                 std::int32_t height) = 0;
    virtual void SetWindowCaption(TWindowHandle window, const std::string& caption) = 0;
    // Stacks sibling windows so the first of `topToBottom` is on top.
    virtual void RestackWindows(const std::vector<TWindowHandle>& topToBottom) = 0;
    // A client point of `window` in screen coordinates.
    virtual TPoint ClientToScreen(TWindowHandle window, TPoint point) = 0;
    virtual void SetFocus(TWindowHandle window) = 0;
    // True when `window` is `ancestor` or lies below it in the window tree.
    virtual bool IsDescendantWindow(TWindowHandle ancestor, TWindowHandle window) = 0;

    // Painting: a canvas on the window, valid until destroyed; the loop creates it only during a paint.
    virtual std::unique_ptr<TWindowCanvas> CreateCanvas(TWindowHandle window) = 0;
    // The size of `text` on one line in `font`.
    virtual TSize TextExtent(const TFont& font, const std::string& text) = 0;

    // Hands every native event already queued to InputWindowEvent; true when there was any.
    virtual bool ProcessPendingEvents() = 0;
    // True when native events are waiting to be processed.
    virtual bool EventsPending() = 0;
    // Blocks until native events arrive, `wake` is signalled or `timeoutMs` passes (-1: no limit).
    virtual void WaitForEvents(const TLoopWakeup& wake, int timeoutMs) = 0;
    // Sends buffered requests to the window system.
    virtual void Flush() {}

    // Whether anything of the window can be seen now: false while it or an ancestor is unmapped or
    // iconic, or while the window system says it is wholly covered. The loop paints no window that cannot
    // be seen; it paints it once it can (the backend reports weVisibilityChanged then). A backend that
    // cannot tell says true.
    virtual bool WindowCanBeSeen(TWindowHandle window) {
        (void)window;
        return true;
    }

    // The desktop's resolution. Every window is shown as at 96 dpi scaled by ScreenDPI() / 96: controls,
    // fonts and positions stay in 96-dpi units (the backend scales them, as a desktop does for a program
    // that does not declare itself aware of the resolution), while a surface that draws in device pixels
    // of its own (OpenGL) sizes itself with ScaleToDevice below. 96 when the backend does not scale.
    virtual int ScreenDPI() { return 96; }

    // The pictures top-level windows carry as their icon (in task switchers and window lists), from now on
    // and on the windows there are. A backend whose program carries its icon otherwise ignores them.
    virtual void SetApplicationIcon(std::span<const TIconImage> images) { (void)images; }

    // Shows `text` modally with one OK button and returns when it is dismissed. The default is the
    // toolkit's own dialog made of a form and a button (Dialogs.cpp); the null backend records the text.
    virtual void MessageBox(const std::string& text);
};

// A length in 96-dpi units in device pixels at `dpi`, and back (rounded to the nearest).
constexpr std::int32_t ScaleToDevice(std::int32_t v, int dpi) {
    const long long n = static_cast<long long>(v) * dpi;
    return static_cast<std::int32_t>(n >= 0 ? (n + 48) / 96 : -((-n + 48) / 96));
}
constexpr std::int32_t ScaleFromDevice(std::int32_t v, int dpi) {
    if (dpi <= 0) return v;
    const long long n = static_cast<long long>(v) * 96;
    return static_cast<std::int32_t>(n >= 0 ? (n + dpi / 2) / dpi : -((-n + dpi / 2) / dpi));
}

// The backend the application uses when none is given: the one a backend library registered (the X11
// backend, which the engine's platform library registers: X11 on $DISPLAY). Raises what the backend raises
// ("cannot open display \":99\"" when there is no display), or Exception "no window system is available"
// when no backend is registered.
using TWindowSystemFactory = std::function<std::unique_ptr<TWindowSystem>()>;
void SetDefaultWindowSystemFactory(TWindowSystemFactory factory);
std::unique_ptr<TWindowSystem> CreateDefaultWindowSystem();
