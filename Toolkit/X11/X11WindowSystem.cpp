// The X11 window system: windows with the manners a window manager expects, the translation of X events
// into the toolkit's event records, and the wait on the connection beside the loop's wake-up descriptor.
#include "Toolkit/X11/X11WindowSystem.h"

#include "Toolkit/MessageLoop.h"
#include "Toolkit/X11/X11Canvas.h"
#include "Toolkit/X11/X11Display.h"
#include "Toolkit/X11/X11Errors.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>
#include <X11/Xresource.h>
#include <X11/Xft/Xft.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fontconfig/fontconfig.h>
#include <poll.h>
#include <unistd.h>

namespace {
constexpr const char* atomNames[] = {
    "WM_PROTOCOLS",
    "WM_DELETE_WINDOW",
    "UTF8_STRING",
    "_NET_WM_NAME",
    "_NET_WM_PID",
    "_MOTIF_WM_HINTS",
    "_NET_WM_STATE",
    "_NET_WM_STATE_FULLSCREEN",
    "_NET_WM_STATE_MAXIMIZED_VERT",
    "_NET_WM_STATE_MAXIMIZED_HORZ",
    "_NET_WM_WINDOW_TYPE",
    "_NET_WM_WINDOW_TYPE_NORMAL",
    "_NET_WM_WINDOW_TYPE_DIALOG",
    "_NET_SUPPORTED",
    "_NET_SUPPORTING_WM_CHECK",
    "_NET_ACTIVE_WINDOW",
    "_NET_WM_PING",
    "WM_STATE",
    "_NET_WM_STATE_MODAL",
    "_NET_WM_ICON",
};
constexpr int atomCount = sizeof atomNames / sizeof atomNames[0];

// Double clicks: the second press within this time and distance of the first.
constexpr Time doubleClickTime = 500;
constexpr int doubleClickDistance = 4;

constexpr long netWmStateRemove = 0;
constexpr long netWmStateAdd = 1;

// The window manager functions and decorations a client may ask for (the Motif hints), each listed by what
// is allowed: resizing (function 2) and maximising (function 16, button 64) are never listed here.
constexpr long motifFlagFunctions = 1, motifFlagDecorations = 2;
constexpr long motifFunctionMove = 4, motifFunctionMinimize = 8, motifFunctionClose = 32;
constexpr long motifDecorationBorder = 2, motifDecorationTitle = 8, motifDecorationMenu = 16,
               motifDecorationMinimize = 32;

TRect Intersection(const TRect& a, const TRect& b) {
    TRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
            std::min(a.Bottom, b.Bottom)};
    if (r.Width() <= 0 || r.Height() <= 0) return TRect{};
    return r;
}

TShiftState ShiftFromState(unsigned state) {
    TShiftState shift;
    if (state & ShiftMask) shift.Include(ssShift);
    if (state & ControlMask) shift.Include(ssCtrl);
    if (state & Mod1Mask) shift.Include(ssAlt);
    if (state & Button1Mask) shift.Include(ssLeft);
    if (state & Button2Mask) shift.Include(ssMiddle);
    if (state & Button3Mask) shift.Include(ssRight);
    return shift;
}

bool ButtonOf(unsigned xbutton, TMouseButton& button, TShiftStateFlag& flag) {
    switch (xbutton) {
    case Button1:
        button = mbLeft;
        flag = ssLeft;
        return true;
    case Button2:
        button = mbMiddle;
        flag = ssMiddle;
        return true;
    case Button3:
        button = mbRight;
        flag = ssRight;
        return true;
    default:
        return false; // wheel and extra buttons
    }
}

unsigned VirtualKey(KeySym sym) {
    switch (sym) {
    case XK_Return:
    case XK_KP_Enter:
        return vkReturn;
    case XK_Escape:
        return vkEscape;
    case XK_space:
    case XK_KP_Space:
        return vkSpace;
    case XK_Tab:
        return vkTab;
    case XK_BackSpace:
        return vkBack;
    case XK_Left:
        return vkLeft;
    case XK_Right:
        return vkRight;
    case XK_Up:
        return vkUp;
    case XK_Down:
        return vkDown;
    default:
        break;
    }
    if (sym >= XK_a && sym <= XK_z) return static_cast<unsigned>('A' + (sym - XK_a));
    if (sym >= XK_A && sym <= XK_Z) return static_cast<unsigned>(sym);
    if (sym >= XK_0 && sym <= XK_9) return static_cast<unsigned>(sym);
    return vkUnknown;
}

} // namespace

struct TX11WindowSystem::TAtoms {
    Atom WM_PROTOCOLS, WM_DELETE_WINDOW, UTF8_STRING, _NET_WM_NAME, _NET_WM_PID, _MOTIF_WM_HINTS,
        _NET_WM_STATE, _NET_WM_STATE_FULLSCREEN, _NET_WM_STATE_MAXIMIZED_VERT, _NET_WM_STATE_MAXIMIZED_HORZ,
        _NET_WM_WINDOW_TYPE, _NET_WM_WINDOW_TYPE_NORMAL, _NET_WM_WINDOW_TYPE_DIALOG, _NET_SUPPORTED,
        _NET_SUPPORTING_WM_CHECK, _NET_ACTIVE_WINDOW, _NET_WM_PING, WM_STATE, _NET_WM_STATE_MODAL,
        _NET_WM_ICON;
};

std::unique_ptr<TWindowSystem> CreateX11WindowSystem() {
    Display* display = OpenX11Display();
    if (display == nullptr) {
        const std::string name = XDisplayName(nullptr);
        CloseX11Display(); // so a later attempt tries again
        throw Exception(Format("cannot open display \"%s\"", name.c_str()));
    }
    return std::make_unique<TX11WindowSystem>(display);
}

void RegisterX11WindowSystem() {
    SetDefaultWindowSystemFactory(CreateX11WindowSystem);
}

int X11ScreenDPIFromResources(const char* resources) {
    constexpr int designDPI = 96, largestDPI = 480;
    if (resources == nullptr) return designDPI;
    XrmInitialize();
    XrmDatabase database = XrmGetStringDatabase(resources);
    if (database == nullptr) return designDPI;
    char* type = nullptr;
    XrmValue value{};
    std::string text;
    if (XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr != nullptr)
        text.assign(value.addr, value.size > 0 ? value.size - 1 : 0);
    XrmDestroyDatabase(database);
    char* end = nullptr;
    const double dpi = std::strtod(text.c_str(), &end);
    while (end != nullptr && (*end == ' ' || *end == '\t'))
        ++end;
    if (text.empty() || end == nullptr || *end != '\0' || !std::isfinite(dpi)) return designDPI;
    return static_cast<int>(std::lround(std::clamp(dpi, double{designDPI}, double{largestDPI})));
}

TX11WindowSystem::TX11WindowSystem(Display* display, int dpi)
    : display_(display), root_(DefaultRootWindow(display)),
      dpi_(dpi > 0 ? dpi : X11ScreenDPIFromResources(XResourceManagerString(display))),
      atoms_(std::make_unique<TAtoms>()), fonts_(std::make_unique<TX11Fonts>(display, dpi_)) {
    InstallX11ErrorHandlers(display_);
    // Xft would keep closed fonts cached until the display closes and free them from its close hook, when
    // the rendering extension's records of this display are already gone; a later connection at the same
    // address then inherits stale request codes. So closed fonts are freed at once (the toolkit keeps the
    // fonts it uses open itself).
    FcPattern* defaults = FcPatternCreate();
    FcPatternAddInteger(defaults, XFT_MAX_UNREF_FONTS, 0);
    XftDefaultSet(display_, defaults);
    // A held key then repeats as presses alone, without a release before each, so a repetition can be
    // told from a new press.
    Bool detectable = False;
    XkbSetDetectableAutoRepeat(display_, True, &detectable);
    static_assert(sizeof(TAtoms) == atomCount * sizeof(Atom));
    XInternAtoms(display_, const_cast<char**>(atomNames), atomCount, False,
                 reinterpret_cast<Atom*>(atoms_.get()));
    // The screen's size changes (a new resolution, a monitor added): the root reports its new size, and
    // RandR its screen change, which also follows a new monitor layout.
    XSelectInput(display_, root_, StructureNotifyMask);
    int errorBase = 0, major = 0, minor = 0;
    if (XRRQueryExtension(display_, &randrEventBase_, &errorBase) &&
        XRRQueryVersion(display_, &major, &minor)) {
        randrMonitors_ = major > 1 || (major == 1 && minor >= 5);
        XRRSelectInput(display_, root_, RRScreenChangeNotifyMask);
    } else {
        randrEventBase_ = -1;
    }
}

TX11WindowSystem::~TX11WindowSystem() {
    // Windows left over belong to nobody now; their colormaps go with them.
    for (auto& [window, data] : windows_) {
        if (data.ownColormap) XFreeColormap(display_, data.colormap);
        if (display_ == X11Display()) X11ForgetWindowParent(window);
    }
    RemoveHeldBackWindows();
    // Fonts before the display (Xft keeps per-display state), fontconfig last.
    fonts_.reset();
    XSync(display_, False);
    PrintHeldErrors();
    if (X11Display() == display_)
        CloseX11Display();
    else
        XCloseDisplay(display_);
    FcFini();
}

TX11WindowSystem::TWindowData* TX11WindowSystem::Data(Window window) {
    auto it = windows_.find(window);
    return it != windows_.end() ? &it->second : nullptr;
}

bool TX11WindowSystem::WindowCanBeSeen(TWindowHandle handle) {
    for (Window w = static_cast<Window>(handle);;) {
        const TWindowData* data = Data(w);
        // A window the toolkit does not keep is not one whose paints it holds back.
        if (data == nullptr) return true;
        if (!data->shown || data->obscured || data->iconic) return false;
        if (data->kind != wkChild) return true;
        w = data->parent;
    }
}

long TX11WindowSystem::ReadWMState(Window window) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long state = WithdrawnState;
    TX11ErrorTrap trap(display_);
    if (XGetWindowProperty(display_, window, atoms_->WM_STATE, 0, 2, False, atoms_->WM_STATE, &type, &format,
                           &count, &after, &data) == Success &&
        trap.ErrorCode() == 0 && type == atoms_->WM_STATE && format == 32 && count >= 1)
        state = reinterpret_cast<long*>(data)[0];
    if (data != nullptr) XFree(data);
    return state;
}

TSize TX11WindowSystem::ScreenSize() {
    const int screen = DefaultScreen(display_);
    return TSize{FromDevice(DisplayWidth(display_, screen)), FromDevice(DisplayHeight(display_, screen))};
}

std::vector<TX11WindowSystem::TMonitor> TX11WindowSystem::Monitors() {
    std::vector<TMonitor> monitors;
    if (randrMonitors_) {
        int count = 0;
        TX11ErrorTrap trap(display_);
        if (XRRMonitorInfo* info = XRRGetMonitors(display_, root_, True, &count)) {
            for (int i = 0; i < count; ++i)
                monitors.push_back(
                    {Bounds(info[i].x, info[i].y, info[i].width, info[i].height), info[i].primary != 0});
            XRRFreeMonitors(info);
        }
    }
    if (monitors.empty() && XineramaIsActive(display_)) {
        int count = 0;
        if (XineramaScreenInfo* info = XineramaQueryScreens(display_, &count)) {
            for (int i = 0; i < count; ++i)
                monitors.push_back(
                    {Bounds(info[i].x_org, info[i].y_org, info[i].width, info[i].height), false});
            XFree(info);
        }
    }
    // A monitor reaches no further than the screen: the layout may lag behind a screen that shrank.
    const int screen = DefaultScreen(display_);
    const TRect whole = Bounds(0, 0, DisplayWidth(display_, screen), DisplayHeight(display_, screen));
    for (TMonitor& m : monitors)
        m.Bounds = Intersection(m.Bounds, whole);
    std::erase_if(monitors, [](const TMonitor& m) { return m.Bounds.Width() <= 0; });
    if (monitors.empty()) monitors.push_back({whole, false});
    return monitors;
}

TRect TX11WindowSystem::MonitorRect(const TRect* near) {
    const std::vector<TMonitor> monitors = Monitors();
    if (near != nullptr) {
        // The monitor that shows most of it.
        const TMonitor* best = nullptr;
        long long bestArea = 0;
        for (const TMonitor& m : monitors) {
            const TRect common = Intersection(m.Bounds, *near);
            const long long area = static_cast<long long>(common.Width()) * common.Height();
            if (area > bestArea) {
                best = &m;
                bestArea = area;
            }
        }
        if (best != nullptr) return best->Bounds;
    }
    for (const TMonitor& m : monitors)
        if (m.Primary) return m.Bounds;
    Window rootReturn = 0, child = 0;
    int x = 0, y = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    if (monitors.size() > 1 && XQueryPointer(display_, root_, &rootReturn, &child, &x, &y, &wx, &wy, &mask))
        for (const TMonitor& m : monitors)
            if (m.Bounds.Contains({x, y})) return m.Bounds;
    return monitors.front().Bounds;
}

TRect TX11WindowSystem::MonitorBounds() {
    const TRect r = MonitorRect(nullptr);
    const int left = FromDevice(r.Left), top = FromDevice(r.Top);
    return TRect{left, top, left + FromDevice(r.Width()), top + FromDevice(r.Height())};
}

bool TX11WindowSystem::WindowManagerPlaces(TShowMode mode) {
    switch (mode) {
    case smFullScreen:
        return WindowManagerSupports(atoms_->_NET_WM_STATE_FULLSCREEN);
    case smMaximized:
        return WindowManagerSupports(atoms_->_NET_WM_STATE_MAXIMIZED_VERT) &&
               WindowManagerSupports(atoms_->_NET_WM_STATE_MAXIMIZED_HORZ);
    default:
        return false;
    }
}

void TX11WindowSystem::CoverMonitor(Window window, TWindowData& data) {
    // The monitor the window is on, else the one a new window would take.
    const TRect now = Bounds(data.x, data.y, data.width, data.height);
    const TRect monitor = MonitorRect(&now);
    if (monitor == now) return;
    XMoveResizeWindow(display_, window, monitor.Left, monitor.Top, static_cast<unsigned>(monitor.Width()),
                      static_cast<unsigned>(monitor.Height()));
    data.x = monitor.Left;
    data.y = monitor.Top;
    data.width = monitor.Width();
    data.height = monitor.Height();
}

void TX11WindowSystem::ScreenChanged() {
    // A window manager fits the windows it placed itself; the others cover their monitor again, and their
    // new size reaches the toolkit as any resize does, so what they hold is laid out anew.
    for (auto& [window, data] : windows_)
        if (data.kind != wkChild && data.mapped && data.mode != smNormal && !WindowManagerPlaces(data.mode))
            CoverMonitor(window, data);
}

void TX11WindowSystem::SetApplicationIcon(std::span<const TIconImage> images) {
    // Each picture as its width, its height and its pixels, one to a 32-bit item (a long in Xlib's hands).
    icon_.clear();
    for (const TIconImage& image : images) {
        icon_.push_back(static_cast<unsigned long>(image.Width));
        icon_.push_back(static_cast<unsigned long>(image.Height));
        for (std::uint32_t pixel : image.Pixels)
            icon_.push_back(pixel);
    }
    for (const auto& [window, data] : windows_)
        if (data.kind != wkChild) SetIconProperty(window);
}

void TX11WindowSystem::SetIconProperty(Window window) {
    if (icon_.empty()) {
        XDeleteProperty(display_, window, atoms_->_NET_WM_ICON);
        return;
    }
    XChangeProperty(display_, window, atoms_->_NET_WM_ICON, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(icon_.data()), static_cast<int>(icon_.size()));
}

// ---- Windows ----------------------------------------------------------------------------------------------

TWindowHandle TX11WindowSystem::CreateWindow(const TCreateParams& params) {
    const bool topLevel = params.Kind != wkChild;
    const Window parent = topLevel ? root_ : static_cast<Window>(params.WndParent);
    TWindowData data;
    data.kind = params.Kind;
    data.ownerless = params.TransientFor == 0;
    data.parent = topLevel ? 0 : parent;
    data.fixedSize = params.FixedSize;
    data.takeFocus = params.Kind == wkDialog;
    const int x = ToDevice(params.X), y = ToDevice(params.Y);
    const int width = ToDevice(params.Width), height = ToDevice(params.Height);
    data.x = x;
    data.y = y;
    data.width = std::max(width, 1);
    data.height = std::max(height, 1);

    const TWindowData* parentData = topLevel ? nullptr : Data(parent);
    Visual* visual = CopyFromParent;
    int depth = CopyFromParent;
    data.visual =
        parentData != nullptr ? parentData->visual : DefaultVisual(display_, DefaultScreen(display_));
    data.depth = parentData != nullptr ? parentData->depth : DefaultDepth(display_, DefaultScreen(display_));
    data.colormap =
        parentData != nullptr ? parentData->colormap : DefaultColormap(display_, DefaultScreen(display_));

    XSetWindowAttributes attributes{};
    unsigned long mask = CWBackPixmap | CWBorderPixel | CWEventMask;
    attributes.background_pixmap = None; // the toolkit erases in its paint, or a surface covers everything
    attributes.border_pixel = 0;
    attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                            EnterWindowMask | LeaveWindowMask | StructureNotifyMask | VisibilityChangeMask;
    // Property changes for the window manager's WM_STATE (iconic or not).
    if (topLevel)
        attributes.event_mask |= KeyPressMask | KeyReleaseMask | FocusChangeMask | PropertyChangeMask;

    if (params.VisualId != 0 && params.VisualId != XVisualIDFromVisual(data.visual)) {
        XVisualInfo wanted{};
        wanted.visualid = params.VisualId;
        int count = 0;
        XVisualInfo* info = XGetVisualInfo(display_, VisualIDMask, &wanted, &count);
        if (info == nullptr || count == 0)
            throw Exception(Format("cannot create a window: no visual 0x%lx", params.VisualId));
        visual = info->visual;
        depth = info->depth;
        XFree(info);
        if (params.Depth != 0 && static_cast<int>(params.Depth) != depth)
            throw Exception(Format("cannot create a window: visual 0x%lx has depth %d, not %u",
                                   params.VisualId, depth, params.Depth));
        data.visual = visual;
        data.depth = depth;
        data.colormap = XCreateColormap(display_, root_, visual, AllocNone);
        data.ownColormap = true;
        attributes.colormap = data.colormap;
        mask |= CWColormap;
    }

    Window window = 0;
    {
        TX11ErrorTrap trap(display_);
        window = XCreateWindow(display_, parent, x, y, static_cast<unsigned>(std::max(width, 1)),
                               static_cast<unsigned>(std::max(height, 1)), 0, depth, InputOutput, visual,
                               mask, &attributes);
        if (trap.ErrorCode() != 0) {
            if (data.ownColormap) XFreeColormap(display_, data.colormap);
            trap.Check("cannot create a window");
        }
    }
    windows_[window] = data;
    if (display_ == X11Display()) X11NoteWindowParent(window, topLevel ? 0 : parent);
    if (topLevel) {
        SetTopLevelProperties(window, params);
        SetSizeHints(window, data, x, y, width, height);
    }
    return window;
}

void TX11WindowSystem::SetTopLevelProperties(Window window, const TCreateParams& params) {
    XClassHint classHint{const_cast<char*>("tablets"), const_cast<char*>("Tablets")};
    XSetClassHint(display_, window, &classHint);

    XWMHints hints{};
    hints.flags = InputHint | StateHint;
    hints.input = True;
    hints.initial_state = NormalState;
    XSetWMHints(display_, window, &hints);

    // The ping lets a window manager tell a program that hangs from one that is merely slow.
    Atom protocols[] = {atoms_->WM_DELETE_WINDOW, atoms_->_NET_WM_PING};
    XSetWMProtocols(display_, window, protocols, 2);

    const long pid = static_cast<long>(getpid());
    XChangeProperty(display_, window, atoms_->_NET_WM_PID, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    char host[256] = {0};
    if (gethostname(host, sizeof host - 1) == 0)
        XChangeProperty(display_, window, XA_WM_CLIENT_MACHINE, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(host), static_cast<int>(std::strlen(host)));

    const bool dialog = params.Kind == wkDialog;
    const Atom type = dialog ? atoms_->_NET_WM_WINDOW_TYPE_DIALOG : atoms_->_NET_WM_WINDOW_TYPE_NORMAL;
    XChangeProperty(display_, window, atoms_->_NET_WM_WINDOW_TYPE, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&type), 1);

    // flags, functions, decorations, input mode, status. A window of fixed size can be neither resized nor
    // maximised; a dialog, which stands for a question its program waits on, cannot be minimised either:
    // minimised, nothing of a program still starting would be left on screen.
    long motif[5] = {0, 0, 0, 0, 0};
    if (params.FixedSize || dialog) {
        const long minimize = dialog ? 0 : 1;
        motif[0] = motifFlagFunctions | motifFlagDecorations;
        motif[1] = motifFunctionMove | motifFunctionClose | minimize * motifFunctionMinimize;
        motif[2] = motifDecorationBorder | motifDecorationTitle | motifDecorationMenu |
                   minimize * motifDecorationMinimize;
    }
    if (!params.Decorated) {
        motif[0] |= motifFlagDecorations;
        motif[2] = 0;
    }
    if (motif[0] != 0)
        XChangeProperty(display_, window, atoms_->_MOTIF_WM_HINTS, atoms_->_MOTIF_WM_HINTS, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(motif), 5);
    // A dialog belongs to a window: its owner's, else the whole program's (the root stands for that).
    if (params.TransientFor != 0 || dialog)
        XSetTransientForHint(display_, window,
                             params.TransientFor != 0 ? static_cast<Window>(params.TransientFor) : root_);
    SetIconProperty(window);
    SetWindowCaption(window, params.Caption);
}

void TX11WindowSystem::SetSizeHints(Window window, const TWindowData& data, int x, int y, int width,
                                    int height) {
    XSizeHints* hints = XAllocSizeHints();
    // The position is the program's choice (a centred window), so the window manager should keep it.
    hints->flags = USPosition | USSize;
    hints->x = x;
    hints->y = y;
    hints->width = std::max(width, 1);
    hints->height = std::max(height, 1);
    if (data.fixedSize) {
        hints->flags |= PMinSize | PMaxSize;
        hints->min_width = hints->max_width = hints->width;
        hints->min_height = hints->max_height = hints->height;
    }
    XSetWMNormalHints(display_, window, hints);
    XFree(hints);
}

void TX11WindowSystem::SetWindowCaption(TWindowHandle handle, const std::string& caption) {
    const Window window = static_cast<Window>(handle);
    const TWindowData* data = Data(window);
    if (data == nullptr || data->kind == wkChild) return;
    const auto* bytes = reinterpret_cast<const unsigned char*>(caption.data());
    const int length = static_cast<int>(caption.size());
    XChangeProperty(display_, window, atoms_->_NET_WM_NAME, atoms_->UTF8_STRING, 8, PropModeReplace, bytes,
                    length);
    XChangeProperty(display_, window, XA_WM_NAME, XA_STRING, 8, PropModeReplace, bytes, length);
}

void TX11WindowSystem::DestroyWindow(TWindowHandle handle) {
    const Window window = static_cast<Window>(handle);
    const TWindowData* data = Data(window);
    if (data == nullptr) return;
    const bool topLevel = data->kind != wkChild;
    NotifyWindowDestroying(handle);
    // A top-level window goes once the loop has control again, as a withdrawal does (see HideWindow).
    if (topLevel)
        heldBackRemovals_.emplace_back(window, true);
    else
        XDestroyWindow(display_, window);
    Forget(window);
}

void TX11WindowSystem::RemoveHeldBackWindows() {
    if (heldBackRemovals_.empty()) return;
    std::vector<std::pair<Window, bool>> removals;
    removals.swap(heldBackRemovals_);
    for (const auto& [window, destroy] : removals) {
        if (destroy)
            XDestroyWindow(display_, window);
        else
            XWithdrawWindow(display_, window, DefaultScreen(display_));
    }
}

std::vector<Window> TX11WindowSystem::Forget(Window window) {
    bool removed = true;
    std::vector<Window> gone{window};
    while (removed) {
        removed = false;
        for (auto& [w, data] : windows_)
            if (std::find(gone.begin(), gone.end(), w) == gone.end() &&
                std::find(gone.begin(), gone.end(), data.parent) != gone.end()) {
                gone.push_back(w);
                removed = true;
            }
    }
    for (Window w : gone) {
        if (TWindowData* data = Data(w); data != nullptr && data->ownColormap)
            XFreeColormap(display_, data->colormap);
        windows_.erase(w);
        if (display_ == X11Display()) X11ForgetWindowParent(w);
    }
    return gone;
}

void TX11WindowSystem::PrintHeldErrors() {
    PrintHeldX11Errors([this](XID resource) {
        return std::find(destroyedElsewhere_.begin(), destroyedElsewhere_.end(), resource) !=
               destroyedElsewhere_.end();
    });
}

bool TX11WindowSystem::WindowManagerSupports(Atom atom) {
    // A window manager that follows the extended hints names a check window on the root, which names itself.
    auto windowProperty = [this](Window w, Atom property, Window& value) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        TX11ErrorTrap trap(display_);
        const int status = XGetWindowProperty(display_, w, property, 0, 1, False, XA_WINDOW, &type, &format,
                                              &count, &after, &data);
        const bool ok =
            status == Success && trap.ErrorCode() == 0 && type == XA_WINDOW && format == 32 && count == 1;
        if (ok) value = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
        if (data != nullptr) XFree(data);
        return ok;
    };
    Window check = 0, self = 0;
    if (!windowProperty(root_, atoms_->_NET_SUPPORTING_WM_CHECK, check)) return false;
    if (!windowProperty(check, atoms_->_NET_SUPPORTING_WM_CHECK, self) || self != check) return false;

    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display_, root_, atoms_->_NET_SUPPORTED, 0, 4096, False, XA_ATOM, &type, &format,
                           &count, &after, &data) != Success)
        return false;
    bool found = false;
    if (type == XA_ATOM && format == 32)
        for (unsigned long i = 0; i < count; ++i)
            found |= reinterpret_cast<unsigned long*>(data)[i] == atom;
    if (data != nullptr) XFree(data);
    return found;
}

void TX11WindowSystem::SendStateMessage(Window window, long action, Atom first, Atom second) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = atoms_->_NET_WM_STATE;
    event.xclient.format = 32;
    event.xclient.data.l[0] = action;
    event.xclient.data.l[1] = static_cast<long>(first);
    event.xclient.data.l[2] = static_cast<long>(second);
    event.xclient.data.l[3] = 1; // from a normal application
    XSendEvent(display_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

void TX11WindowSystem::ApplyState(Window window, TWindowData& data, TShowMode mode) {
    const Atom fullScreen = atoms_->_NET_WM_STATE_FULLSCREEN;
    const Atom maxV = atoms_->_NET_WM_STATE_MAXIMIZED_VERT, maxH = atoms_->_NET_WM_STATE_MAXIMIZED_HORZ;
    const bool wmFullScreen = mode == smFullScreen && WindowManagerSupports(fullScreen);
    const bool wmMaximized =
        mode == smMaximized && WindowManagerSupports(maxV) && WindowManagerSupports(maxH);
    if (mode != smNormal && !wmFullScreen && !wmMaximized) {
        // No window manager to ask: the window takes its monitor itself.
        CoverMonitor(window, data);
    }
    if (!data.mapped) {
        // Before mapping, the state is a property the window manager reads when it takes the window.
        std::vector<Atom> state;
        if (wmFullScreen) state.push_back(fullScreen);
        if (wmMaximized) state = {maxV, maxH};
        if (data.kind == wkDialog) state.push_back(atoms_->_NET_WM_STATE_MODAL);
        XChangeProperty(display_, window, atoms_->_NET_WM_STATE, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(state.data()), static_cast<int>(state.size()));
    } else if (WindowManagerSupports(atoms_->_NET_WM_STATE)) {
        SendStateMessage(window, wmFullScreen ? netWmStateAdd : netWmStateRemove, fullScreen, 0);
        SendStateMessage(window, wmMaximized ? netWmStateAdd : netWmStateRemove, maxV, maxH);
    }
    data.mode = mode;
}

void TX11WindowSystem::ShowWindow(TWindowHandle handle, TShowMode mode) {
    const Window window = static_cast<Window>(handle);
    TWindowData* data = Data(window);
    if (data == nullptr) return;
    if (data->kind == wkChild) {
        XMapWindow(display_, window);
        data->mapped = true;
        return;
    }
    // Shown again before a withdrawal held back was sent: it is not sent.
    std::erase_if(heldBackRemovals_, [window](const auto& r) { return r.first == window && !r.second; });
    ApplyState(window, *data, mode);
    if (!data->mapped) {
        XMapRaised(display_, window);
        data->mapped = true;
    }
}

void TX11WindowSystem::HideWindow(TWindowHandle handle) {
    const Window window = static_cast<Window>(handle);
    TWindowData* data = Data(window);
    if (data == nullptr || !data->mapped) return;
    if (data->kind == wkChild) {
        XUnmapWindow(display_, window);
    } else {
        // Sent once the loop has control again: a window shown in its place meanwhile (the main window
        // after the start message) is mapped first, so what lay under the one going never shows between
        // them.
        heldBackRemovals_.emplace_back(window, false);
    }
    data->mapped = false;
}

void TX11WindowSystem::SetWindowBounds(TWindowHandle handle, std::int32_t left, std::int32_t top,
                                       std::int32_t clientWidth, std::int32_t clientHeight) {
    const Window window = static_cast<Window>(handle);
    TWindowData* data = Data(window);
    if (data == nullptr) return;
    const int x = ToDevice(left), y = ToDevice(top), width = ToDevice(clientWidth),
              height = ToDevice(clientHeight);
    if (data->kind != wkChild) {
        if (data->mode != smNormal && data->mapped) return; // the screen decides its size now
        SetSizeHints(window, *data, x, y, width, height);
    }
    data->x = x;
    data->y = y;
    data->width = std::max(width, 1);
    data->height = std::max(height, 1);
    XMoveResizeWindow(display_, window, x, y, static_cast<unsigned>(std::max(width, 1)),
                      static_cast<unsigned>(std::max(height, 1)));
}

void TX11WindowSystem::RestackWindows(const std::vector<TWindowHandle>& topToBottom) {
    std::vector<Window> windows;
    for (TWindowHandle w : topToBottom)
        if (Data(static_cast<Window>(w)) != nullptr) windows.push_back(static_cast<Window>(w));
    if (windows.size() > 1) XRestackWindows(display_, windows.data(), static_cast<int>(windows.size()));
}

TPoint TX11WindowSystem::ClientToScreen(TWindowHandle handle, TPoint point) {
    // From the positions set and reported, without a round trip to the server: a paint asks every frame.
    const TPoint device{ToDevice(point.X), ToDevice(point.Y)};
    TPoint screen = device;
    for (Window w = static_cast<Window>(handle);;) {
        const TWindowData* data = Data(w);
        if (data == nullptr) {
            screen = QueryClientToScreen(static_cast<Window>(handle), device);
            break;
        }
        screen.X += data->x;
        screen.Y += data->y;
        if (data->kind != wkChild) break;
        w = data->parent;
    }
    return TPoint{FromDevice(screen.X), FromDevice(screen.Y)};
}

TPoint TX11WindowSystem::QueryClientToScreen(Window handle, TPoint point) {
    int x = 0, y = 0;
    Window child = 0;
    TX11ErrorTrap trap(display_);
    if (!XTranslateCoordinates(display_, static_cast<Window>(handle), root_, point.X, point.Y, &x, &y,
                               &child))
        return point;
    if (trap.ErrorCode() != 0) return point;
    return TPoint{x, y};
}

void TX11WindowSystem::SetFocus(TWindowHandle handle) {
    // Refused (BadMatch) while the window cannot be seen yet; a dialog then takes it at its first exposure.
    TX11ErrorTrap trap(display_);
    XSetInputFocus(display_, static_cast<Window>(handle), RevertToParent, CurrentTime);
}

bool TX11WindowSystem::IsDescendantWindow(TWindowHandle ancestor, TWindowHandle window) {
    return X11IsDescendantWindow(static_cast<Window>(ancestor), static_cast<Window>(window));
}

void TX11WindowSystem::ActivateWindow(Window window) {
    if (WindowManagerSupports(atoms_->_NET_ACTIVE_WINDOW)) {
        // Asked of the window manager, which may otherwise hand the focus back to a window of its own.
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = atoms_->_NET_ACTIVE_WINDOW;
        event.xclient.format = 32;
        event.xclient.data.l[0] = 1; // from an application
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    }
    SetFocus(window);
}

std::unique_ptr<TWindowCanvas> TX11WindowSystem::CreateCanvas(TWindowHandle handle) {
    const TWindowData* data = Data(static_cast<Window>(handle));
    if (data == nullptr) throw Exception("cannot paint: the window does not exist");
    return std::make_unique<TX11Canvas>(display_, static_cast<Window>(handle), data->visual, data->colormap,
                                        *fonts_, dpi_);
}

TSize TX11WindowSystem::TextExtent(const TFont& font, const std::string& text) {
    const TSize extent = X11TextExtent(display_, fonts_->Open(font), text);
    return TSize{FromDevice(extent.cx), FromDevice(extent.cy)};
}

// ---- Events -----------------------------------------------------------------------------------------------

bool TX11WindowSystem::EventsPending() {
    return XPending(display_) > 0;
}

void TX11WindowSystem::Flush() {
    RemoveHeldBackWindows();
    XFlush(display_);
}

void TX11WindowSystem::WaitForEvents(const TLoopWakeup& wake, int timeoutMs) {
    RemoveHeldBackWindows();
    XFlush(display_);
    if (XEventsQueued(display_, QueuedAlready) > 0) return;
    pollfd fds[2] = {{ConnectionNumber(display_), POLLIN, 0},
                     {static_cast<int>(wake.NativeHandle()), POLLIN, 0}};
    poll(fds, 2, timeoutMs);
}

bool TX11WindowSystem::ProcessPendingEvents() {
    RemoveHeldBackWindows();
    bool any = false;
    while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        any = true;
        Translate(event);
    }
    // The events read with the errors held meanwhile are handled now.
    PrintHeldErrors();
    return any;
}

void TX11WindowSystem::Translate(XEvent& xe) {
    if (xe.xany.window == root_ &&
        (xe.type == ConfigureNotify ||
         (randrEventBase_ >= 0 && xe.type == randrEventBase_ + RRScreenChangeNotify))) {
        // Xlib's record of the screen's size follows the change only when told.
        XRRUpdateConfiguration(&xe);
        ScreenChanged();
        return;
    }
    TWindowEvent e;
    e.Window = xe.xany.window;
    TWindowData* data = Data(xe.xany.window);
    if (data == nullptr) return;
    switch (xe.type) {
    case Expose:
        if (data->takeFocus) {
            // Now it can be seen, so the focus can go to it.
            data->takeFocus = false;
            ActivateWindow(xe.xany.window);
        }
        e.Kind = weExpose;
        // The lost part, in client units, rounded outwards.
        e.X = FromDevice(xe.xexpose.x) - 1;
        e.Y = FromDevice(xe.xexpose.y) - 1;
        e.Width = FromDevice(xe.xexpose.width) + 2;
        e.Height = FromDevice(xe.xexpose.height) + 2;
        break;
    case ConfigureNotify: {
        e.Kind = weConfigure;
        TPoint origin{xe.xconfigure.x, xe.xconfigure.y};
        // A real event of a reparented window is relative to the frame: ask where it is on the screen.
        if (data->kind != wkChild && !xe.xconfigure.send_event)
            origin = QueryClientToScreen(xe.xany.window, {0, 0});
        data->x = origin.X;
        data->y = origin.Y;
        data->width = xe.xconfigure.width;
        data->height = xe.xconfigure.height;
        e.X = FromDevice(origin.X);
        e.Y = FromDevice(origin.Y);
        e.Width = FromDevice(xe.xconfigure.width);
        e.Height = FromDevice(xe.xconfigure.height);
        break;
    }
    case MapNotify:
        data->shown = true;
        e.Kind = weMapped;
        break;
    case UnmapNotify:
        data->shown = false;
        e.Kind = weUnmapped;
        break;
    case VisibilityNotify:
        data->obscured = xe.xvisibility.state == VisibilityFullyObscured;
        e.Kind = weVisibilityChanged;
        break;
    case PropertyNotify: {
        if (xe.xproperty.atom != atoms_->WM_STATE) return;
        // A window manager may iconify a window without unmapping it; WM_STATE says so either way.
        const bool iconic =
            xe.xproperty.state == PropertyNewValue && ReadWMState(xe.xany.window) == IconicState;
        if (iconic == data->iconic) return;
        data->iconic = iconic;
        if (iconic && data->kind == wkDialog && data->ownerless && data->mapped) {
            // Some window managers minimise any dialog they are asked to, though this one says it cannot
            // be: alone on screen, nothing of the program would be left there. It comes back at once.
            XMapRaised(display_, xe.xany.window);
            ActivateWindow(xe.xany.window);
        }
        e.Kind = weVisibilityChanged;
        break;
    }
    case DestroyNotify:
        // The toolkit forgets its own windows before they go, so one still known here was destroyed by
        // another client (descendants are reported first). What lives on it goes now, then the toolkit
        // hears of it.
        if (xe.xdestroywindow.window != xe.xdestroywindow.event) return;
        NotifyWindowDestroying(xe.xdestroywindow.window);
        for (Window gone : Forget(xe.xdestroywindow.window)) {
            destroyedElsewhere_.push_back(gone);
            if (destroyedElsewhere_.size() > 64) destroyedElsewhere_.pop_front();
        }
        e.Kind = weDestroyed;
        break;
    case ButtonPress: {
        TShiftStateFlag flag;
        if (!ButtonOf(xe.xbutton.button, e.Button, flag)) return;
        e.Kind = weMouseDown;
        e.X = FromDevice(xe.xbutton.x);
        e.Y = FromDevice(xe.xbutton.y);
        e.Shift = ShiftFromState(xe.xbutton.state).Include(flag);
        const bool isDouble = lastPressWindow_ == xe.xbutton.window &&
                              lastPressButton_ == xe.xbutton.button &&
                              xe.xbutton.time - lastPressTime_ <= doubleClickTime &&
                              std::abs(e.X - lastPressX_) <= doubleClickDistance &&
                              std::abs(e.Y - lastPressY_) <= doubleClickDistance;
        if (isDouble) {
            e.Shift.Include(ssDouble);
            lastPressWindow_ = 0; // a third press starts over
        } else {
            lastPressWindow_ = xe.xbutton.window;
            lastPressButton_ = xe.xbutton.button;
            lastPressTime_ = xe.xbutton.time;
            lastPressX_ = e.X;
            lastPressY_ = e.Y;
        }
        break;
    }
    case ButtonRelease: {
        TShiftStateFlag flag;
        if (!ButtonOf(xe.xbutton.button, e.Button, flag)) return;
        e.Kind = weMouseUp;
        e.X = FromDevice(xe.xbutton.x);
        e.Y = FromDevice(xe.xbutton.y);
        e.Shift = ShiftFromState(xe.xbutton.state).Exclude(flag);
        break;
    }
    case MotionNotify:
        // Only the latest position of a run of motions matters; a run ends at any other event.
        while (XEventsQueued(display_, QueuedAlready) > 0) {
            XEvent next;
            XPeekEvent(display_, &next);
            if (next.type != MotionNotify || next.xmotion.window != xe.xmotion.window) break;
            XNextEvent(display_, &xe);
        }
        e.Kind = weMouseMove;
        e.X = FromDevice(xe.xmotion.x);
        e.Y = FromDevice(xe.xmotion.y);
        e.Shift = ShiftFromState(xe.xmotion.state);
        break;
    case EnterNotify:
    case LeaveNotify:
        // Crossings into or out of a child leave the pointer inside; grabs make crossings of their own.
        if (xe.xcrossing.mode != NotifyNormal || xe.xcrossing.detail == NotifyInferior) return;
        e.Kind = xe.type == EnterNotify ? weMouseEnter : weMouseLeave;
        e.X = FromDevice(xe.xcrossing.x);
        e.Y = FromDevice(xe.xcrossing.y);
        break;
    case KeyPress:
    case KeyRelease: {
        char text[32] = {0};
        KeySym sym = NoSymbol;
        const int length = XLookupString(&xe.xkey, text, sizeof text - 1, &sym, nullptr);
        e.Kind = xe.type == KeyPress ? weKeyDown : weKeyUp;
        e.Key = VirtualKey(sym);
        const unsigned code = xe.xkey.keycode % keysDown_.size();
        e.Repeat = xe.type == KeyPress && keysDown_.test(code);
        keysDown_.set(code, xe.type == KeyPress);
        e.Shift = ShiftFromState(xe.xkey.state);
        if (xe.type == KeyPress && length > 0) e.Text.assign(text, static_cast<std::size_t>(length));
        break;
    }
    case FocusIn: {
        // Keys may have gone down or up while none of our windows had the focus.
        char keys[32] = {0};
        XQueryKeymap(display_, keys);
        for (std::size_t i = 0; i < keysDown_.size(); ++i)
            keysDown_.set(i, (keys[i / 8] >> (i % 8)) & 1);
        e.Kind = weFocusIn;
        break;
    }
    case FocusOut:
        e.Kind = weFocusOut;
        break;
    case ClientMessage:
        if (xe.xclient.message_type != atoms_->WM_PROTOCOLS) return;
        if (static_cast<Atom>(xe.xclient.data.l[0]) == atoms_->_NET_WM_PING) {
            // Answered at once, back to the root, as the window manager asked.
            XEvent pong = xe;
            pong.xclient.window = root_;
            XSendEvent(display_, root_, False, SubstructureNotifyMask | SubstructureRedirectMask, &pong);
            return;
        }
        if (static_cast<Atom>(xe.xclient.data.l[0]) != atoms_->WM_DELETE_WINDOW) return;
        e.Kind = weCloseRequest;
        break;
    default:
        return;
    }
    InputWindowEvent(e);
}
