// The Windows window system: windows of one class of our own, the translation of window messages into the
// toolkit's event records, and the wait on the thread's message queue beside the loop's wake-up event.
#include "Toolkit/Win32/Win32WindowSystem.h"

#include "Toolkit/MessageLoop.h"
#include "Toolkit/Win32/Win32Canvas.h"
#include "Toolkit/Win32/Win32Errors.h"
#include "Toolkit/Win32/Win32Text.h"

#include <algorithm>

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

} // namespace

std::unique_ptr<TWindowSystem> CreateWin32WindowSystem() {
    return std::make_unique<TWin32WindowSystem>();
}

void RegisterWin32WindowSystem() {
    SetDefaultWindowSystemFactory(CreateWin32WindowSystem);
}

TWin32WindowSystem::TWin32WindowSystem() : fonts_(std::make_unique<TWin32Fonts>()) {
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
    return TSize{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

// ---- Windows ----------------------------------------------------------------------------------------------

RECT TWin32WindowSystem::OuterRect(const TWindowData& data, int x, int y, int width, int height) const {
    RECT rect{x, y, x + std::max(width, 1), y + std::max(height, 1)};
    if (data.kind != wkChild) AdjustWindowRectEx(&rect, data.style, FALSE, data.exStyle);
    return rect;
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
    const RECT outer = OuterRect(data, params.X, params.Y, params.Width, params.Height);
    const std::wstring caption = WideText(params.Caption);
    HWND window = CreateWindowExW(data.exStyle, WindowClassName(), caption.c_str(), data.style, outer.left,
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
    case smFullScreen: {
        // The client area takes the whole screen; a frame, if the window has one, lies beyond its edges.
        if (IsZoomed(window)) ::ShowWindow(window, SW_RESTORE);
        const TSize screen = ScreenSize();
        const RECT outer = OuterRect(*data, 0, 0, screen.cx, screen.cy);
        SetWindowPos(window, HWND_TOP, outer.left, outer.top, outer.right - outer.left,
                     outer.bottom - outer.top, SWP_SHOWWINDOW | SWP_FRAMECHANGED);
        SetForegroundWindow(window);
        break;
    }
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
    if (data->kind != wkChild && data->mode != smNormal && data->mapped) return; // the screen decides now
    const RECT outer = OuterRect(*data, x, y, width, height);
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
    POINT p{point.X, point.Y};
    if (Data(HwndOf(handle)) == nullptr || !::ClientToScreen(HwndOf(handle), &p)) return point;
    return TPoint{p.x, p.y};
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
    return std::make_unique<TWin32Canvas>(HwndOf(handle), *fonts_);
}

TSize TWin32WindowSystem::TextExtent(const TFont& font, const std::string& text) {
    return Win32TextExtent(measureDc_, fonts_->Open(font), text);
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
    e.X = MouseX(lParam);
    e.Y = MouseY(lParam);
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
            e.X = p.x;
            e.Y = p.y;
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
    e.X = origin.x;
    e.Y = origin.y;
    e.Width = client.right - client.left;
    e.Height = client.bottom - client.top;
    Queue(std::move(e));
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
        e.X = MouseX(lParam);
        e.Y = MouseY(lParam);
        e.Shift = ShiftFromKeys(wParam, true);
        Queue(std::move(e));
        return 0;
    case WM_MOUSELEAVE: {
        POINT cursor{0, 0};
        GetCursorPos(&cursor);
        TrackPointer(WindowFromPoint(cursor));
        return 0;
    }
    case WM_CAPTURECHANGED:
        if (reinterpret_cast<HWND>(lParam) != window && capture_ == window) capture_ = nullptr;
        break;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}
