// The launcher window on Win32: a dialog from template 102, subclassed so that every message
// goes through the core's message map first and the dialog procedure does the defaults.
#include "platform/win32/platform_win32.h"

#include "platform/keyed_image.h"
#include "platform/win32/late_bound.h"
#include "platform/win32/scoped_win32.h"

#include <cstring>
#include <optional>
#include <shellapi.h>
#include <string_view>
#include <utility>
#include <vector>

namespace dorvex {

namespace {

Win32Platform* g_self = nullptr; // the window procedure's way back; one launcher window

HINSTANCE Module() {
    return GetModuleHandleW(nullptr);
}

::LRESULT CALLBACK SubclassProc(HWND hwnd, ::UINT msg, ::WPARAM wp, ::LPARAM lp) {
    Win32Platform* self = g_self;
    if (!self || !self->m_dlg || hwnd != self->m_hwnd)
        return DefWindowProcW(hwnd, msg, wp, lp);
    // During a request's wait, input and commands that other threads send run after it, in
    // order (CWnd::DeferredDuringRequest).
    if (self->m_requestWaits > 0 && self->m_dlg->DeferredDuringRequest(msg)) {
        ::MSG later{};
        later.hwnd = hwnd;
        later.message = msg;
        later.wParam = wp;
        later.lParam = lp;
        self->Defer(later);
        return 0;
    }
    // WindowProc never lets an exception out: none may cross the system's frames.
    return self->m_dlg->WindowProc(msg, wp, lp);
}

INT_PTR CALLBACK DialogProc(HWND hwnd, ::UINT msg, ::WPARAM, ::LPARAM lp) {
    if (msg != WM_INITDIALOG)
        return FALSE; // everything else: the dialog manager's default handling
    Win32Platform* self = reinterpret_cast<Win32Platform*>(lp);
    self->m_hwnd = hwnd;
    self->m_dialogProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SubclassProc)));
    return self->m_dlg->WindowProc(WM_INITDIALOG, 0, 0);
}

} // namespace

int Win32Platform::RunModal(CWnd& dlg, int templateId) {
    m_dlg = &dlg;
    g_self = this;
    m_continueModal = true;
    m_result = -1;
    HWND hwnd = CreateDialogParamW(Module(), MAKEINTRESOURCEW(templateId), nullptr, &DialogProc,
                                   reinterpret_cast<LPARAM>(this));
    if (!hwnd) {
        m_dlg = nullptr;
        return -1;
    }
    while (m_continueModal) {
        // What a request's wait kept runs now, in order, after the handler that waited.
        for (const ::MSG& later : std::exchange(m_deferred, {}))
            PostMessageW(later.hwnd, later.message, later.wParam, later.lParam);
        ::MSG msg;
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0 || got == -1)
            break;
        m_nativeMsg = msg;
        const dorvex::MSG m{msg.message, msg.wParam, msg.lParam};
        const bool forDialog = msg.hwnd == m_hwnd || IsChild(m_hwnd, msg.hwnd);
        if (forDialog && static_cast<CDialog&>(dlg).PreTranslateMessage(m))
            continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    DestroyWindow(m_hwnd);
    m_hwnd = nullptr;
    m_dlg = nullptr;
    g_self = nullptr;
    return m_result;
}

void Win32Platform::EndDialog(int result) {
    m_result = result;
    m_continueModal = false;
}

LRESULT Win32Platform::CallDefault(UINT msg, WPARAM wp, LPARAM lp) {
    if (!m_dialogProc)
        return DefWindowProcW(m_hwnd, msg, wp, lp);
    return CallWindowProcW(m_dialogProc, m_hwnd, msg, wp, lp);
}

bool Win32Platform::DefaultPreTranslate(const dorvex::MSG&) {
    return IsDialogMessageW(m_hwnd, &m_nativeMsg) != 0;
}

HICON Win32Platform::LoadIcon(int id) {
    return reinterpret_cast<HICON>(LoadIconW(Module(), MAKEINTRESOURCEW(id)));
}

void Win32Platform::SetIcon(bool big, HICON icon) {
    SendMessageW(m_hwnd, WM_SETICON, big ? ICON_BIG : ICON_SMALL, LPARAM(icon));
}

LONG Win32Platform::GetExStyle() {
    return LONG(GetWindowLongW(m_hwnd, GWL_EXSTYLE));
}
void Win32Platform::SetExStyle(LONG style) {
    SetWindowLongW(m_hwnd, GWL_EXSTYLE, style);
}

void Win32Platform::SetLayeredAttributes(COLORREF key, BYTE alpha, DWORD flags) {
    SetLayeredWindowAttributes(m_hwnd, key, alpha, flags);
}

void Win32Platform::SetWindowPos(int x, int y, int cx, int cy, UINT flags) {
    ::SetWindowPos(m_hwnd, nullptr, x, y, cx, cy, flags);
}

void Win32Platform::ShowWindow(int cmd) {
    ::ShowWindow(m_hwnd, cmd);
}

void Win32Platform::SetForegroundWindow() {
    ::SetForegroundWindow(m_hwnd);
}
void Win32Platform::InvalidateRect(bool erase) {
    ::InvalidateRect(m_hwnd, nullptr, erase);
}

void Win32Platform::UpdateWindow() {
    ::UpdateWindow(m_hwnd);
}

int Win32Platform::WindowDpi() {
    if (const int dpi = late::WindowDpi(m_hwnd))
        return dpi;
    return late::SystemDpi();
}

int Win32Platform::ScreenDpi() {
    return late::SystemDpi();
}

POINT Win32Platform::ClientToScreen(POINT pt) {
    ::POINT p{pt.x, pt.y};
    ::ClientToScreen(m_hwnd, &p);
    return POINT{LONG(p.x), LONG(p.y)};
}

void Win32Platform::SetHandCursor() {
    SetCursor(LoadCursorW(nullptr, IDC_HAND));
}

bool Win32Platform::TrackMouseLeave() {
    TRACKMOUSEEVENT tme{sizeof tme, TME_LEAVE, m_hwnd, 0};
    return TrackMouseEvent(&tme) != 0;
}

void Win32Platform::PostMessage(UINT msg, WPARAM wp, LPARAM lp) {
    PostMessageW(m_hwnd, msg, wp, lp);
}

DcHandle Win32Platform::BeginPaint() {
    return DcHandle(::BeginPaint(m_hwnd, &m_ps));
}
void Win32Platform::EndPaint(DcHandle) {
    ::EndPaint(m_hwnd, &m_ps);
}
DcHandle Win32Platform::GetClientDc() {
    return DcHandle(GetDC(m_hwnd));
}
void Win32Platform::ReleaseDc(DcHandle dc) {
    ReleaseDC(m_hwnd, reinterpret_cast<HDC>(dc));
}

bool Win32Platform::DrawBitmap(DcHandle target, int id, int cx, int cy, COLORREF transparent) {
    HDC dc = reinterpret_cast<HDC>(target);
    if (!dc || cx <= 0 || cy <= 0)
        return false;
    // Resources stay mapped for the life of the module: nothing to free.
    HRSRC res = FindResourceW(Module(), MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(10)); // RT_RCDATA
    HGLOBAL data = res ? LoadResource(Module(), res) : nullptr;
    const void* bytes = data ? LockResource(data) : nullptr;
    if (!bytes)
        return false;
    std::optional<KeyedImage> img = DecodeRuns(
        std::string_view(static_cast<const char*>(bytes), SizeofResource(Module(), res)));
    if (!img)
        return false;
    if (img->width != cx || img->height != cy)
        img = ScaleKeyed(*img, cx, cy);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = cx;
    bi.bmiHeader.biHeight = -cy; // top-down, as the image's rows are
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    win::GdiObject bmp(CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!bmp || !bits)
        return false;
    std::memcpy(bits, img->px.data(), img->px.size() * sizeof(uint32_t));
    win::MemoryDc mem(CreateCompatibleDC(dc));
    if (!mem)
        return false;
    win::Selection sel(mem.get(), bmp.get());
    // Already at the window's size: a one-to-one copy that only leaves the key out.
    return late::TransparentBlt(dc, 0, 0, cx, cy, mem.get(), 0, 0, cx, cy, transparent) != 0;
}

void Win32Platform::DrawFocusCue(DcHandle dc, const RECT& r) {
    const ::RECT rect{r.left, r.top, r.right, r.bottom};
    ::DrawFocusRect(reinterpret_cast<HDC>(dc), &rect);
}

void Win32Platform::DrawFrame(DcHandle dc, const RECT& r, COLORREF colour, int width) {
    win::GdiObject brush(CreateSolidBrush(colour));
    if (!brush)
        return;
    HDC hdc = reinterpret_cast<HDC>(dc);
    const HBRUSH b = static_cast<HBRUSH>(brush.get());
    // Four bars rather than FrameRect, which draws one pixel wide only.
    const ::RECT sides[] = {{r.left, r.top, r.right, r.top + width},
                            {r.left, r.bottom - width, r.right, r.bottom},
                            {r.left, r.top, r.left + width, r.bottom},
                            {r.right - width, r.top, r.right, r.bottom}};
    for (const ::RECT& side : sides)
        FillRect(hdc, &side, b);
}

bool Win32Platform::IsKeyDown(WPARAM vk) {
    return GetKeyState(int(vk)) < 0;
}

void Win32Platform::TrackPopupMenu(const std::vector<MenuItem>& items, POINT screen) {
    win::Menu menu(CreatePopupMenu());
    if (!menu)
        return;
    for (const MenuItem& item : items) {
        if (item.flags & MF_SEPARATOR)
            AppendMenuW(menu.get(), MF_SEPARATOR, 0, nullptr);
        else
            AppendMenuW(menu.get(), item.flags, item.id, Widen(item.text).c_str()); // may throw
    }
    // NB: a popup menu takes the keyboard only while its owner is the foreground window, and a
    // window shown again from the tray may not be (the shell keeps the activation); without
    // this the arrow keys and Enter never reach the menu. The right-button press that opens it
    // is the user's own act on this window, so taking the foreground is allowed. The message
    // posted after it lets the menu close properly when the user clicks elsewhere.
    ::SetForegroundWindow(m_hwnd);
    ::TrackPopupMenu(menu.get(), 0, screen.x, screen.y, 0, m_hwnd, nullptr);
    PostMessageW(m_hwnd, WM_NULL, 0, 0);
}

bool Win32Platform::NotifyIcon(DWORD op, const TrayIconRecord& rec) {
    NOTIFYICONDATAW nid{};
    nid.cbSize = sizeof nid;
    nid.hWnd = m_hwnd;
    nid.uID = rec.id;
    nid.uFlags = rec.flags;
    nid.uCallbackMessage = rec.callbackMessage;
    // The tray shows small icons: the system's small-icon size at the window's scale, drawn
    // from the icon's own image of that size (or the nearest), not a 32-pixel one shrunk.
    const int size = late::SmallIconSize(WindowDpi());
    win::Icon icon(static_cast<::HICON>(
        LoadImageW(Module(), MAKEINTRESOURCEW(rec.iconId), IMAGE_ICON, size, size, 0)));
    nid.hIcon = icon ? icon.get() : LoadIconW(Module(), MAKEINTRESOURCEW(rec.iconId));
    lstrcpynW(nid.szTip, Widen(rec.tipUtf8).c_str(), ARRAYSIZE(nid.szTip));
    return late::Shell_NotifyIconW(op, &nid) != 0;
}

} // namespace dorvex
