// The Windows window system: windows of one class of our own, the translation of window messages into the
// toolkit's event records, and the wait on the thread's message queue beside the loop's wake-up event.
#include "Toolkit/Win32/Win32WindowSystem.h"

#include "Toolkit/MessageLoop.h"
#include "Toolkit/ScopeGuard.h"
#include "Toolkit/Win32/Win32Canvas.h"
#include "Toolkit/Win32/Win32Errors.h"
#include "Toolkit/Win32/Win32Text.h"

#include <algorithm>
#include <type_traits>

namespace {

// The window system whose windows the window procedure serves: one at a time, on the loop's thread.
TWin32WindowSystem* current = nullptr;

HWND HwndOf(TWindowHandle handle) {
    return reinterpret_cast<HWND>(handle);
}

TWindowHandle HandleOf(HWND window) {
    return reinterpret_cast<TWindowHandle>(window);
}

// The pointer's position in a mouse message, in client pixels (negative left of or above the window).
int MouseX(LPARAM lParam) {
    return static_cast<short>(LOWORD(lParam));
}
int MouseY(LPARAM lParam) {
    return static_cast<short>(HIWORD(lParam));
}

TShiftState ShiftFromKeys(WPARAM buttons, bool fromMouseMessage) {
    TShiftState shift;
    if (fromMouseMessage) {
        if (buttons & MK_SHIFT) shift.Include(ssShift);
        if (buttons & MK_CONTROL) shift.Include(ssCtrl);
        if (buttons & MK_LBUTTON) shift.Include(ssLeft);
        if (buttons & MK_MBUTTON) shift.Include(ssMiddle);
        if (buttons & MK_RBUTTON) shift.Include(ssRight);
    } else {
        if (GetKeyState(VK_SHIFT) < 0) shift.Include(ssShift);
        if (GetKeyState(VK_CONTROL) < 0) shift.Include(ssCtrl);
        if (GetKeyState(VK_LBUTTON) < 0) shift.Include(ssLeft);
        if (GetKeyState(VK_MBUTTON) < 0) shift.Include(ssMiddle);
        if (GetKeyState(VK_RBUTTON) < 0) shift.Include(ssRight);
    }
    if (GetKeyState(VK_MENU) < 0) shift.Include(ssAlt);
    return shift;
}

// The toolkit's virtual keys are the system's for the keys it knows; others are vkUnknown, as on X11.
unsigned VirtualKey(WPARAM key) {
    switch (key) {
    case VK_RETURN:
    case VK_ESCAPE:
    case VK_SPACE:
    case VK_TAB:
    case VK_BACK:
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
        return static_cast<unsigned>(key);
    default:
        break;
    }
    if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) return static_cast<unsigned>(key);
    return vkUnknown;
}

// A function of user32 that older systems lack (the ones of per-monitor resolutions), looked up by name;
// nullptr when it is not there.
template <typename F> F User32Function(const char* name) {
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    return user32 != nullptr ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(user32, name)))
                             : nullptr;
}

// The desktop's resolution as the program sees it: the system's for a program aware of it, 96 for one the
// system scales. Within 96 (a program is never shown smaller than designed) and 480, as on X11.
int DesktopResolution() {
    HDC screen = GetDC(nullptr);
    const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen != nullptr) ReleaseDC(nullptr, screen);
    return std::clamp(dpi, 96, 480);
}

} // namespace

std::unique_ptr<TWindowSystem> CreateWin32WindowSystem() {
    return std::make_unique<TWin32WindowSystem>();
}

void RegisterWin32WindowSystem() {
    SetDefaultWindowSystemFactory(CreateWin32WindowSystem);
}

TWin32WindowSystem::TWin32WindowSystem()
    : dpi_(DesktopResolution()), fonts_(std::make_unique<TWin32Fonts>()) {
    if (current != nullptr) throw Exception("a window system is open already");
    static bool registered = false;
    if (!registered) {
        HINSTANCE instance = GetModuleHandleW(nullptr);
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        // Double clicks come as messages of their own. No background brush: the toolkit erases in its
        // paint, or a rendering surface covers everything.
        windowClass.style = CS_DBLCLKS;
        windowClass.lpfnWndProc = WindowProc;
        windowClass.hInstance = instance;
        windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        // The program's icon is its first icon resource, when it has one.
        windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
        windowClass.lpszClassName = WindowClassName();
        if (RegisterClassExW(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
            throw EOSError(LastErrorText());
        // A window that keeps one device context for its whole life (a rendering surface, whose context
        // is bound to it) needs a class of its own: the style belongs to the class.
        windowClass.style = CS_DBLCLKS | CS_OWNDC;
        windowClass.lpszClassName = OwnDrawableClassName();
        if (RegisterClassExW(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
            throw EOSError(LastErrorText());
        registered = true;
    }
    measureDc_ = CreateCompatibleDC(nullptr);
    if (measureDc_ == nullptr) throw EOSError(LastErrorText());
    current = this;
}

TWin32WindowSystem::~TWin32WindowSystem() {
    // Windows left over belong to nobody now; children go with their top-level windows.
    std::vector<HWND> topLevel;
    for (const auto& [window, data] : windows_)
        if (data.kind != wkChild) topLevel.push_back(window);
    ++destroying_;
    for (HWND window : topLevel)
        ::DestroyWindow(window);
    --destroying_;
    windows_.clear();
    DeleteDC(measureDc_);
    fonts_.reset();
    current = nullptr;
}

TWin32WindowSystem::TWindowData* TWin32WindowSystem::Data(HWND window) {
    auto it = windows_.find(window);
    return it != windows_.end() ? &it->second : nullptr;
}

TSize TWin32WindowSystem::ScreenSize() {
    return TSize{FromDevice(GetSystemMetrics(SM_CXSCREEN)), FromDevice(GetSystemMetrics(SM_CYSCREEN))};
}

// ---- Windows ----------------------------------------------------------------------------------------------

RECT TWin32WindowSystem::OuterRect(const TWindowData& data, int x, int y, int width, int height) const {
    RECT rect{x, y, x + std::max(width, 1), y + std::max(height, 1)};
    if (data.kind == wkChild) return rect;
    // The frame is as thick as the resolution makes it.
    using TAdjustForDpi = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
    // As winuser.h declares it, calling convention included (stdcall on 32-bit Windows).
    static_assert(std::is_same_v<TAdjustForDpi, decltype(&AdjustWindowRectExForDpi)>);
    static const auto adjustForDpi = User32Function<TAdjustForDpi>("AdjustWindowRectExForDpi");
    if (adjustForDpi != nullptr)
        adjustForDpi(&rect, data.style, FALSE, data.exStyle, static_cast<UINT>(dpi_));
    else
        AdjustWindowRectEx(&rect, data.style, FALSE, data.exStyle);
    return rect;
}

RECT TWin32WindowSystem::MonitorRect(HWND window) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &info)) return info.rcMonitor;
    return RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

void TWin32WindowSystem::CoverMonitor(HWND window) {
    TWindowData* data = Data(window);
    if (data == nullptr) return;
    // The client area takes the whole monitor; a frame, if the window has one, lies beyond its edges.
    const RECT monitor = MonitorRect(window);
    const RECT outer = OuterRect(*data, monitor.left, monitor.top, monitor.right - monitor.left,
                                 monitor.bottom - monitor.top);
    SetWindowPos(window, nullptr, outer.left, outer.top, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void TWin32WindowSystem::ChangeResolution(HWND window, int dpi, const RECT* suggested) {
    dpi = std::clamp(dpi, 96, 480);
    const bool changed = dpi != dpi_;
    dpi_ = dpi;
    std::vector<HWND> all;
    for (const auto& [w, data] : windows_)
        all.push_back(w);
    for (HWND w : all) {
        const TWindowData* data = Data(w);
        if (data == nullptr || (!changed && w != window)) continue;
        if (data->kind != wkChild && data->mode == smFullScreen && data->mapped) {
            CoverMonitor(w);
        } else if (w == window && suggested != nullptr) {
            SetWindowPos(w, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                         suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        } else if (data->kind == wkChild) {
            // Where the toolkit put it in its parent, in the new resolution's pixels.
            SetWindowPos(w, nullptr, ToDevice(data->x), ToDevice(data->y), std::max(ToDevice(data->width), 1),
                         std::max(ToDevice(data->height), 1), SWP_NOZORDER | SWP_NOACTIVATE);
        } else if (data->mode == smNormal || !data->mapped) {
            // Another top-level window keeps its place on the desktop and takes the size the toolkit gave
            // it in the new resolution's pixels; a maximised one the system places.
            RECT current{};
            GetWindowRect(w, &current);
            const RECT outer = OuterRect(*data, 0, 0, ToDevice(data->width), ToDevice(data->height));
            SetWindowPos(w, nullptr, current.left, current.top, outer.right - outer.left,
                         outer.bottom - outer.top, SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    if (!changed) return;
    // Everything is drawn anew at the new size, and every window tells its (perhaps unchanged) size again,
    // so what draws in pixels of its own (OpenGL) follows.
    for (HWND w : all)
        if (const TWindowData* data = Data(w); data != nullptr && data->kind != wkChild)
            RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
    for (HWND w : all)
        if (Data(w) != nullptr) QueueConfigure(w);
}

TWindowHandle TWin32WindowSystem::CreateWindow(const TCreateParams& params) {
    TWindowData data;
    data.kind = params.Kind;
    HWND parent = nullptr;
    switch (params.Kind) {
    case wkChild:
        // X11 clips children and siblings always; so do these.
        data.style = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
        parent = HwndOf(params.WndParent);
        if (parent == nullptr) throw Exception("cannot create a window: a child window needs a parent");
        break;
    case wkTopLevel:
        data.style = WS_CLIPCHILDREN;
        if (!params.Decorated)
            data.style |= WS_POPUP;
        else if (params.FixedSize)
            data.style |= WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
        else
            data.style |= WS_OVERLAPPEDWINDOW;
        data.exStyle = WS_EX_APPWINDOW;
        parent = HwndOf(params.TransientFor);
        break;
    case wkDialog:
        data.style = WS_CLIPCHILDREN | WS_POPUP | WS_CAPTION | WS_SYSMENU;
        data.exStyle = WS_EX_DLGMODALFRAME;
        parent = HwndOf(params.TransientFor); // the owner: the dialog stays above it
        break;
    }
    data.x = params.X;
    data.y = params.Y;
    data.width = params.Width;
    data.height = params.Height;
    const RECT outer = OuterRect(data, ToDevice(params.X), ToDevice(params.Y), ToDevice(params.Width),
                                 ToDevice(params.Height));
    const std::wstring caption = WideText(params.Caption);
    const wchar_t* windowClass =
        params.Style.Contains(wfOwnDrawable) ? OwnDrawableClassName() : WindowClassName();
    HWND window = CreateWindowExW(data.exStyle, windowClass, caption.c_str(), data.style, outer.left,
                                  outer.top, outer.right - outer.left, outer.bottom - outer.top, parent,
                                  nullptr, GetModuleHandleW(nullptr), nullptr);
    if (window == nullptr) throw Exception("cannot create a window: " + LastErrorText());
    windows_[window] = data;
    return HandleOf(window);
}

void TWin32WindowSystem::DestroyWindow(TWindowHandle handle) {
    HWND window = HwndOf(handle);
    if (Data(window) == nullptr) return;
    NotifyWindowDestroying(handle);
    ++destroying_;
    ::DestroyWindow(window);
    --destroying_;
    Forget(window); // in case the system sent nothing (a window of another thread refuses)
}

void TWin32WindowSystem::Forget(HWND window) {
    if (window == systemLoopWindow_) {
        // The system loop ends with its window, and the timer with it.
        systemLoopWindow_ = nullptr;
        systemLoopDepth_ = 0;
    }
    windows_.erase(window);
    std::erase(pointerIn_, window);
    if (capture_ == window) capture_ = nullptr;
}

void TWin32WindowSystem::ShowWindow(TWindowHandle handle, TShowMode mode) {
    HWND window = HwndOf(handle);
    TWindowData* data = Data(window);
    if (data == nullptr) return;
    data->mapped = true;
    if (data->kind == wkChild) {
        ::ShowWindow(window, SW_SHOWNA);
        return;
    }
    data->mode = mode;
    switch (mode) {
    case smNormal:
        ::ShowWindow(window, SW_SHOWNORMAL);
        break;
    case smMaximized:
        ::ShowWindow(window, SW_SHOWMAXIMIZED);
        break;
    case smFullScreen:
        // The monitor the window is on, covered; again whenever its size or resolution changes.
        if (IsZoomed(window)) ::ShowWindow(window, SW_RESTORE);
        CoverMonitor(window);
        SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
        SetForegroundWindow(window);
        break;
    }
}

void TWin32WindowSystem::HideWindow(TWindowHandle handle) {
    HWND window = HwndOf(handle);
    TWindowData* data = Data(window);
    if (data == nullptr || !data->mapped) return;
    ::ShowWindow(window, SW_HIDE);
    data->mapped = false;
}

void TWin32WindowSystem::SetWindowBounds(TWindowHandle handle, std::int32_t x, std::int32_t y,
                                         std::int32_t width, std::int32_t height) {
    HWND window = HwndOf(handle);
    TWindowData* data = Data(window);
    if (data == nullptr) return;
    data->x = x;
    data->y = y;
    data->width = width;
    data->height = height;
    if (data->kind != wkChild && data->mode != smNormal && data->mapped) return; // the screen decides now
    const RECT outer = OuterRect(*data, ToDevice(x), ToDevice(y), ToDevice(width), ToDevice(height));
    SetWindowPos(window, nullptr, outer.left, outer.top, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void TWin32WindowSystem::SetWindowCaption(TWindowHandle handle, const std::string& caption) {
    if (Data(HwndOf(handle)) == nullptr) return;
    SetWindowTextW(HwndOf(handle), WideText(caption).c_str());
}

void TWin32WindowSystem::RestackWindows(const std::vector<TWindowHandle>& topToBottom) {
    HWND above = nullptr;
    for (TWindowHandle handle : topToBottom) {
        HWND window = HwndOf(handle);
        if (Data(window) == nullptr) continue;
        if (above != nullptr)
            SetWindowPos(window, above, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        above = window;
    }
}

TPoint TWin32WindowSystem::ClientToScreen(TWindowHandle handle, TPoint point) {
    POINT p{ToDevice(point.X), ToDevice(point.Y)};
    if (Data(HwndOf(handle)) == nullptr || !::ClientToScreen(HwndOf(handle), &p)) return point;
    return TPoint{FromDevice(p.x), FromDevice(p.y)};
}

void TWin32WindowSystem::SetFocus(TWindowHandle handle) {
    // The keyboard goes to the top-level window, which hands keys to its focused control, as on X11 where
    // only top-level windows take keys. A window that cannot be seen yet takes it when it is shown.
    HWND window = HwndOf(handle);
    if (Data(window) == nullptr) return;
    HWND top = GetAncestor(window, GA_ROOT);
    if (!IsWindowVisible(top)) return;
    if (GetForegroundWindow() != top) SetForegroundWindow(top);
    ::SetFocus(top);
}

bool TWin32WindowSystem::IsDescendantWindow(TWindowHandle ancestor, TWindowHandle window) {
    return ancestor == window || IsChild(HwndOf(ancestor), HwndOf(window));
}

std::unique_ptr<TWindowCanvas> TWin32WindowSystem::CreateCanvas(TWindowHandle handle) {
    if (Data(HwndOf(handle)) == nullptr) throw Exception("cannot paint: the window does not exist");
    return std::make_unique<TWin32Canvas>(HwndOf(handle), *fonts_, dpi_);
}

TSize TWin32WindowSystem::TextExtent(const TFont& font, const std::string& text) {
    const TSize extent = Win32TextExtent(measureDc_, fonts_->Open(font, dpi_), text);
    return TSize{FromDevice(extent.cx), FromDevice(extent.cy)};
}

// ---- Events -----------------------------------------------------------------------------------------------

bool TWin32WindowSystem::WindowCanBeSeen(TWindowHandle handle) {
    HWND window = HwndOf(handle);
    if (Data(window) == nullptr) return true;
    return IsWindowVisible(window) && !IsIconic(GetAncestor(window, GA_ROOT));
}

bool TWin32WindowSystem::EventsPending() {
    MSG message;
    return !queue_.empty() || PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
}

void TWin32WindowSystem::WaitForEvents(const TLoopWakeup& wake, int timeoutMs) {
    if (!queue_.empty()) return;
    HANDLE event = reinterpret_cast<HANDLE>(wake.NativeHandle());
    // MWMO_INPUTAVAILABLE: messages already seen by an earlier look at the queue end the wait too.
    MsgWaitForMultipleObjectsEx(1, &event, timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs),
                                QS_ALLINPUT, MWMO_INPUTAVAILABLE);
}

bool TWin32WindowSystem::ProcessPendingEvents() {
    bool any = !queue_.empty();
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        any = true;
        const bool keyDown = message.message == WM_KEYDOWN || message.message == WM_SYSKEYDOWN;
        const bool keyUp = message.message == WM_KEYUP || message.message == WM_SYSKEYUP;
        if (keyDown || keyUp) {
            // The text a key types comes as character messages made from its press: collected here, so
            // the press carries its text as on X11.
            std::string text;
            if (keyDown) {
                TranslateMessage(&message);
                MSG character;
                std::wstring typed;
                while (PeekMessageW(&character, message.hwnd, WM_CHAR, WM_CHAR, PM_REMOVE))
                    typed.push_back(static_cast<wchar_t>(character.wParam));
                text = Utf8Text(typed.c_str(), static_cast<int>(typed.size()));
            }
            QueueKey(message, text);
        }
        // Keys go on to the system as well (Alt+F4 closes a window through it).
        DispatchMessageW(&message);
    }
    while (!queue_.empty()) {
        const TWindowEvent event = std::move(queue_.front());
        queue_.pop_front();
        InputWindowEvent(event);
    }
    return any;
}

void TWin32WindowSystem::QueueKey(const MSG& message, const std::string& text) {
    // Keys are the top-level window's, whichever of its windows the system gave them to.
    HWND top = GetAncestor(message.hwnd, GA_ROOT);
    if (top == nullptr || Data(top) == nullptr) return;
    TWindowEvent e;
    e.Window = HandleOf(top);
    const bool down = message.message == WM_KEYDOWN || message.message == WM_SYSKEYDOWN;
    e.Kind = down ? weKeyDown : weKeyUp;
    e.Key = VirtualKey(message.wParam);
    // Bit 30: the key was down before this message, so this is its repetition. The system keeps the state
    // across windows: a key pressed in one window and held goes on repeating in the next.
    e.Repeat = down && (message.lParam & (1L << 30)) != 0;
    e.Shift = ShiftFromKeys(0, false);
    if (down) e.Text = text;
    Queue(std::move(e));
}

void TWin32WindowSystem::QueueMouseButton(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    TWindowEvent e;
    e.Window = HandleOf(window);
    e.X = FromDevice(MouseX(lParam));
    e.Y = FromDevice(MouseY(lParam));
    // The button state in wParam is the one after the press or release, as the toolkit reports it.
    e.Shift = ShiftFromKeys(wParam, true);
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_LBUTTONUP:
        e.Button = mbLeft;
        break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_RBUTTONUP:
        e.Button = mbRight;
        break;
    default:
        e.Button = mbMiddle;
        break;
    }
    const bool up = message == WM_LBUTTONUP || message == WM_RBUTTONUP || message == WM_MBUTTONUP;
    const bool isDouble =
        message == WM_LBUTTONDBLCLK || message == WM_RBUTTONDBLCLK || message == WM_MBUTTONDBLCLK;
    e.Kind = up ? weMouseUp : weMouseDown;
    if (isDouble) e.Shift.Include(ssDouble);
    // The window pressed keeps the mouse until the last button is released, as X11's implicit grab does.
    if (!up && GetCapture() != window) {
        SetCapture(window);
        capture_ = window;
    }
    if (up && (wParam & (MK_LBUTTON | MK_MBUTTON | MK_RBUTTON)) == 0 && GetCapture() == window) {
        capture_ = nullptr;
        ReleaseCapture();
    }
    Queue(std::move(e));
}

HWND TWin32WindowSystem::PointerWindow(HWND window, LPARAM lParam) const {
    // Without a capture a mouse message goes to the window under the pointer; with one, to the capturing
    // window wherever the pointer is.
    if (capture_ == nullptr) return window;
    POINT p{MouseX(lParam), MouseY(lParam)};
    ::ClientToScreen(window, &p);
    return WindowFromPoint(p);
}

void TWin32WindowSystem::TrackPointer(HWND under) {
    std::vector<HWND> now;
    for (HWND w = under; w != nullptr && Data(w) != nullptr; w = GetParent(w)) {
        now.push_back(w);
        if (Data(w)->kind != wkChild) break;
    }
    if (capture_ != nullptr) {
        // While a window holds the mouse, only it and its ancestors cross.
        std::erase_if(now, [this](HWND w) { return w != capture_ && !IsChild(w, capture_); });
    }
    POINT cursor{0, 0};
    GetCursorPos(&cursor);
    for (HWND w : pointerIn_)
        if (std::find(now.begin(), now.end(), w) == now.end() && Data(w) != nullptr) {
            TWindowEvent e;
            e.Kind = weMouseLeave;
            e.Window = HandleOf(w);
            Queue(std::move(e));
        }
    for (auto it = now.rbegin(); it != now.rend(); ++it)
        if (std::find(pointerIn_.begin(), pointerIn_.end(), *it) == pointerIn_.end()) {
            POINT p = cursor;
            ScreenToClient(*it, &p);
            TWindowEvent e;
            e.Kind = weMouseEnter;
            e.Window = HandleOf(*it);
            e.X = FromDevice(p.x);
            e.Y = FromDevice(p.y);
            Queue(std::move(e));
        }
    // The system tells when the pointer leaves the innermost window, for its parent, a child or a window
    // not ours; the windows holding it are then worked out again.
    if (!now.empty()) {
        TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, now.front(), 0};
        TrackMouseEvent(&track);
    }
    pointerIn_ = std::move(now);
}

void TWin32WindowSystem::QueueConfigure(HWND window) {
    TWindowData* data = Data(window);
    RECT client{};
    GetClientRect(window, &client);
    TWindowEvent e;
    e.Kind = weConfigure;
    e.Window = HandleOf(window);
    POINT origin{0, 0};
    if (data->kind == wkChild)
        MapWindowPoints(window, GetParent(window), &origin, 1);
    else
        ::ClientToScreen(window, &origin);
    e.X = FromDevice(origin.x);
    e.Y = FromDevice(origin.y);
    e.Width = FromDevice(client.right - client.left);
    e.Height = FromDevice(client.bottom - client.top);
    if (!IsIconic(window)) {
        data->x = e.X;
        data->y = e.Y;
        data->width = e.Width;
        data->height = e.Height;
    }
    Queue(std::move(e));
}

void TWin32WindowSystem::EndSystemLoopTimer() {
    if (systemLoopWindow_ != nullptr) KillTimer(systemLoopWindow_, systemLoopTimer);
    systemLoopWindow_ = nullptr;
    systemLoopDepth_ = 0;
}

void TWin32WindowSystem::ServeInsideSystemLoop() {
    TMessageLoop* loop = CurrentMessageLoop();
    // A paint or call served here that runs a loop of its own (a message box) gets these timers too.
    if (loop == nullptr || servingInsideSystemLoop_) return;
    servingInsideSystemLoop_ = true;
    TFinally done([this] { servingInsideSystemLoop_ = false; });
    // What the system loop's messages made so far (the moved window's configures and exposures) first.
    while (!queue_.empty()) {
        const TWindowEvent event = std::move(queue_.front());
        queue_.pop_front();
        InputWindowEvent(event);
    }
    loop->ServeWithoutEvents();
}

LRESULT CALLBACK TWin32WindowSystem::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (current == nullptr || current->Data(window) == nullptr)
        return DefWindowProcW(window, message, wParam, lParam);
    return current->Handle(window, message, wParam, lParam);
}

LRESULT TWin32WindowSystem::Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    TWindowEvent e;
    e.Window = HandleOf(window);
    switch (message) {
    case WM_PAINT: {
        // Validated here; the loop paints the whole window when nothing else is pending.
        PAINTSTRUCT paint;
        BeginPaint(window, &paint);
        EndPaint(window, &paint);
        e.Kind = weExpose;
        // The part to paint again, in client units, rounded outwards.
        e.X = FromDevice(paint.rcPaint.left) - 1;
        e.Y = FromDevice(paint.rcPaint.top) - 1;
        e.Width = FromDevice(paint.rcPaint.right - paint.rcPaint.left) + 2;
        e.Height = FromDevice(paint.rcPaint.bottom - paint.rcPaint.top) + 2;
        Queue(std::move(e));
        return 0;
    }
    case WM_ERASEBKGND:
        return 1; // the paint erases
    case WM_WINDOWPOSCHANGED: {
        const auto* position = reinterpret_cast<const WINDOWPOS*>(lParam);
        if (position->flags & SWP_SHOWWINDOW) {
            e.Kind = weMapped;
            Queue(e);
        }
        if (position->flags & SWP_HIDEWINDOW) {
            e.Kind = weUnmapped;
            Queue(e);
        }
        if (TWindowData* data = Data(window);
            data->kind != wkChild && data->iconic != (IsIconic(window) != 0)) {
            data->iconic = !data->iconic;
            e.Kind = weVisibilityChanged;
            Queue(e);
        }
        if ((position->flags & (SWP_NOMOVE | SWP_NOSIZE)) != (SWP_NOMOVE | SWP_NOSIZE) ||
            (position->flags & SWP_FRAMECHANGED))
            QueueConfigure(window);
        return 0;
    }
    case WM_CLOSE:
        // The user (the close box, Alt+F4) asks; the toolkit decides.
        e.Kind = weCloseRequest;
        Queue(std::move(e));
        return 0;
    case WM_DESTROY:
        if (destroying_ == 0) {
            // Destroyed by someone else: what lives on it goes now, while it still exists; the toolkit
            // hears of it from the loop, when the handle is gone.
            NotifyWindowDestroying(HandleOf(window));
            e.Kind = weDestroyed;
            Queue(std::move(e));
        }
        Forget(window);
        return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        if (Data(window)->kind == wkChild) break;
        e.Kind = message == WM_SETFOCUS ? weFocusIn : weFocusOut;
        Queue(std::move(e));
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
    case WM_MBUTTONUP:
        TrackPointer(PointerWindow(window, lParam));
        QueueMouseButton(window, message, wParam, lParam);
        return 0;
    case WM_MOUSEMOVE:
        TrackPointer(PointerWindow(window, lParam));
        e.Kind = weMouseMove;
        e.X = FromDevice(MouseX(lParam));
        e.Y = FromDevice(MouseY(lParam));
        e.Shift = ShiftFromKeys(wParam, true);
        Queue(std::move(e));
        return 0;
    case WM_MOUSELEAVE: {
        POINT cursor{0, 0};
        GetCursorPos(&cursor);
        TrackPointer(WindowFromPoint(cursor));
        return 0;
    }
    case WM_DPICHANGED:
        // Moved onto a monitor of another resolution: the system suggests the window's new rectangle.
        ChangeResolution(window, HIWORD(wParam), reinterpret_cast<const RECT*>(lParam));
        return 0;
    case WM_DISPLAYCHANGE:
        // A monitor's size changed, or monitors came or went: a full-screen window covers its monitor
        // again, and what is on it is laid out anew from the size it reports.
        if (TWindowData* data = Data(window);
            data->kind != wkChild && data->mode == smFullScreen && data->mapped)
            CoverMonitor(window);
        break;
    case WM_ENTERSIZEMOVE:
    case WM_ENTERMENULOOP:
        // The system's move, size or menu loop takes the thread's messages until the user lets go (a
        // dialog dragged by its caption), so the toolkit's loop does not run meanwhile: a periodic timer
        // of the system's, which that loop dispatches, serves the rest from inside it.
        if (systemLoopDepth_++ == 0) {
            systemLoopWindow_ = window;
            SetTimer(window, systemLoopTimer, systemLoopPeriodMs, nullptr);
        }
        break;
    case WM_EXITSIZEMOVE:
    case WM_EXITMENULOOP:
        if (systemLoopDepth_ > 0 && --systemLoopDepth_ == 0) EndSystemLoopTimer();
        break;
    case WM_TIMER:
        if (wParam != systemLoopTimer) break;
        ServeInsideSystemLoop();
        return 0;
    case WM_CAPTURECHANGED:
        if (reinterpret_cast<HWND>(lParam) != window && capture_ == window) capture_ = nullptr;
        break;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}
