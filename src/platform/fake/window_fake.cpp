// The launcher window, its modal loop and the tray, recorded.
#include <algorithm>

#include "platform/fake/platform_fake.h"
#include "platform/framework.h"

namespace dorvex {

// Reset the recorded window and the end result, send WM_INITDIALOG, then take queued messages one
// at a time, each first through PreTranslateMessage. The loop stops once EndDialog has been called
// or the queue is empty, and anything still queued stays in the queue. For example, a queued Esc
// key-down becomes IDCANCEL, OnCancel calls EndDialog(IDCANCEL), and RunModal returns IDCANCEL. If
// the queue runs dry with no EndDialog call, it returns -1.
int FakePlatform::RunModal(CWnd& dlg, int templateId) {
    Record("RunModal " + std::to_string(templateId));
    m_dlg = &dlg;
    m_ending = false;
    endResult.reset();
    window = FakeWindow{};
    window.exists = true;
    window.visible = true; // the template has WS_VISIBLE
    dlg.WindowProc(WM_INITDIALOG, 0, 0);
    while (!m_ending && !m_queue.empty()) {
        const MSG msg = m_queue.front();
        m_queue.pop_front();
        if (!static_cast<CDialog&>(dlg).PreTranslateMessage(msg))
            dlg.WindowProc(msg.message, msg.wParam, msg.lParam);
    }
    // WM_DESTROY is sent whichever way the loop ended.
    dlg.WindowProc(WM_DESTROY, 0, 0);
    window.exists = window.visible = false;
    // With no dialog held, a later PumpWhileWaiting does nothing, and CallDefault no longer
    // forwards close or keyboard-cue requests.
    m_dlg = nullptr;
    return endResult.value_or(-1);
}

void FakePlatform::PumpWhileWaiting() {
    CWnd* dlg = m_dlg;
    // m_pumping stops a handler that waits on a request while it is being pumped from pumping
    // again.
    if (!dlg || m_pumping)
        return;
    m_pumping = true;
    Record("WaitForRequest");
    // Paint first: every queued WM_PAINT, in order; everything else keeps its place.
    std::vector<MSG> paints;
    // Each WM_PAINT is taken out in queue order, and the other queued messages keep their relative
    // order.
    for (auto it = m_queue.begin(); it != m_queue.end();) {
        if (it->message == WM_PAINT) {
            paints.push_back(*it);
            it = m_queue.erase(it);
        } else {
            ++it;
        }
    }
    for (const MSG& m : paints)
        dlg->WindowProc(m.message, m.wParam, m.lParam);
    // Each sent message that the dialog defers is appended to the queue, to be handled after the
    // request in the order it came, and is recorded as deferred. Every other sent message is
    // handled now. For example, a WM_COMMAND sent during a wait lands behind whatever was already
    // queued.
    while (!m_sent.empty()) {
        const MSG m = m_sent.front();
        m_sent.pop_front();
        if (dlg->DeferredDuringRequest(m.message)) {
            Record("Deferred " + FakeHex(m.message));
            m_queue.push_back(m);
        } else {
            dlg->WindowProc(m.message, m.wParam, m.lParam);
        }
    }
    m_pumping = false;
}

// Drains the whole queue, and EndDialog does not stop it. Each message goes through Send, so the
// dialog is the current one while it is handled.
void FakePlatform::DispatchQueued(CWnd& dlg) {
    while (!m_queue.empty()) {
        const MSG msg = m_queue.front();
        m_queue.pop_front();
        if (!static_cast<CDialog&>(dlg).PreTranslateMessage(msg))
            Send(dlg, msg.message, msg.wParam, msg.lParam);
    }
}

// Only records the result and raises the flag; RunModal checks the flag after the current message
// returns.
void FakePlatform::EndDialog(int result) {
    Record("EndDialog " + std::to_string(result));
    endResult = result;
    m_ending = true;
}

LRESULT FakePlatform::CallDefault(UINT msg, WPARAM wp, LPARAM) {
    Record("Default " + FakeHex(msg));
    // The dialog procedure turns a close request into the cancel command.
    if (msg == WM_CLOSE && m_dlg)
        return m_dlg->WindowProc(WM_COMMAND, IDCANCEL, 0);
    // The keyboard cues, as the default window procedure keeps them for a top-level window: a
    // change request becomes WM_UPDATEUISTATE to the window itself, only when it changes
    // something, and the update's default handling stores the new state.
    const UINT action = UINT(wp & 0xFFFF), flags = UINT(wp >> 16) & 0xFFFF;
    // The action is the low word of wp and the flags are the high word. With UIS_SET and flags
    // 0x2, a state of 0 becomes 0x2; UIS_CLEAR with 0x2 turns 0x3 into 0x1; any other action
    // leaves the state as it is.
    const auto apply = [&](UINT state) {
        return action == UIS_SET ? (state | flags) : action == UIS_CLEAR ? (state & ~flags) : state;
    };
    // A change request that would leave the state as it is sends no WM_UPDATEUISTATE.
    if (msg == WM_CHANGEUISTATE && m_dlg && apply(window.uiState) != window.uiState)
        return m_dlg->WindowProc(WM_UPDATEUISTATE, wp, 0);
    if (msg == WM_UPDATEUISTATE)
        window.uiState = apply(window.uiState);
    if (msg == WM_QUERYUISTATE)
        return LRESULT(window.uiState);
    return 0;
}

// Returning true tells the caller the key was consumed, so the raw key-down is not dispatched.
// Alt+F4 becomes WM_CLOSE, which the dialog's default handling turns into IDCANCEL.
bool FakePlatform::DefaultPreTranslate(const MSG& msg) {
    Record("DialogKeys " + FakeHex(msg.message) + " " + FakeHex(unsigned(msg.wParam)));
    // The dialog keyboard handling turns Esc and Enter into the cancel and OK commands.
    if (msg.message == WM_KEYDOWN && m_dlg &&
        (msg.wParam == VK_ESCAPE || msg.wParam == VK_RETURN)) {
        m_dlg->WindowProc(WM_COMMAND, msg.wParam == VK_ESCAPE ? IDCANCEL : IDOK, 0);
        return true;
    }
    if (msg.message == WM_SYSKEYDOWN && msg.wParam == VK_F4 && m_dlg) {
        m_dlg->WindowProc(WM_CLOSE, 0, 0);
        return true;
    }
    return false;
}

void FakePlatform::SetIcon(bool big, HICON icon) {
    Record(std::string("SetIcon ") + (big ? "big " : "small ") + std::to_string(icon));
    (big ? window.bigIcon : window.smallIcon) = icon;
}

LONG FakePlatform::GetExStyle() {
    Record("GetExStyle");
    return window.exStyle;
}
void FakePlatform::SetExStyle(LONG style) {
    Record("SetExStyle " + FakeHex(unsigned(style)));
    window.exStyle = style;
}
void FakePlatform::SetLayeredAttributes(COLORREF key, BYTE alpha, DWORD flags) {
    Record("SetLayeredAttributes " + FakeHex(key) + " " + std::to_string(alpha) + " " +
           FakeHex(flags));
}

void FakePlatform::SetWindowPos(int x, int y, int cx, int cy, UINT flags) {
    Record("SetWindowPos " + std::to_string(x) + "," + std::to_string(y) + " " +
           std::to_string(cx) + "x" + std::to_string(cy) + " " + FakeHex(flags));
    // The position is kept only without SWP_NOMOVE, and SWP_SHOWWINDOW marks the window visible.
    if (!(flags & SWP_NOMOVE)) {
        window.x = x;
        window.y = y;
    }
    window.cx = cx;
    window.cy = cy;
    if (flags & SWP_SHOWWINDOW)
        window.visible = true;
}

void FakePlatform::ShowWindow(int cmd) {
    Record("ShowWindow " + std::to_string(cmd));
    // Any command but SW_HIDE counts as shown, and hiding also drops the foreground.
    window.visible = cmd != SW_HIDE;
    if (!window.visible)
        window.foreground = false;
}
void FakePlatform::SetForegroundWindow() {
    Record("SetForegroundWindow");
    // Only a visible window can become the foreground one.
    window.foreground = window.visible;
}
void FakePlatform::InvalidateRect(bool erase) {
    Record(std::string("InvalidateRect ") + (erase ? "erase" : "keep"));
}
POINT FakePlatform::ClientToScreen(POINT pt) {
    Record("ClientToScreen");
    // The client origin is taken to be the window's own position, so (5,5) at window (100,200)
    // gives (105,205).
    return POINT{pt.x + window.x, pt.y + window.y};
}
void FakePlatform::SetHandCursor() {
    Record("SetCursor hand");
}
bool FakePlatform::TrackMouseLeave() {
    Record("TrackMouseLeave");
    // The test decides the outcome through leaveRequestAccepted.
    return leaveRequestAccepted;
}
void FakePlatform::PostMessage(UINT msg, WPARAM wp, LPARAM lp) {
    Record("PostMessage " + FakeHex(msg) + " " + std::to_string(wp) + " " + FakeHex(unsigned(lp)));
}

DcHandle FakePlatform::BeginPaint() {
    Record("BeginPaint");
    // Each device context handle is a fresh value counting up from 1, so a test can tell them
    // apart.
    return DcHandle(++m_dcs);
}
void FakePlatform::EndPaint(DcHandle) {
    Record("EndPaint");
}
DcHandle FakePlatform::GetClientDc() {
    Record("GetDC");
    return DcHandle(++m_dcs);
}
void FakePlatform::ReleaseDc(DcHandle) {
    Record("ReleaseDC");
}

bool FakePlatform::DrawBitmap(DcHandle, int id, int cx, int cy, COLORREF transparent) {
    Record("Draw " + std::to_string(id) + " " + std::to_string(cx) + "x" + std::to_string(cy) +
           " " + FakeHex(transparent));
    imagesDrawn.push_back(id);
    return true;
}

void FakePlatform::TrackPopupMenu(const std::vector<MenuItem>& items, POINT screen) {
    Record("TrackPopupMenu " + std::to_string(screen.x) + "," + std::to_string(screen.y));
    menus.push_back(items);
    // The chosen item reaches the owner after the menu has closed.
    if (menuChoice)
        m_queue.push_front({WM_COMMAND, *menuChoice, 0});
}

// An add fails when the test turns adds off or the id is already present. A delete removes every
// record with that id and reports whether any existed. Any other operation returns false.
bool FakePlatform::NotifyIcon(DWORD op, const TrayIconRecord& rec) {
    Record("NotifyIcon " + std::to_string(op) + " " + std::to_string(rec.id));
    auto same = [&](const TrayIconRecord& r) { return r.id == rec.id; };
    const bool present = std::any_of(trayIcons.begin(), trayIcons.end(), same);
    if (op == NIM_ADD) {
        if (!trayAddSucceeds || present)
            return false;
        trayIcons.push_back(rec);
        return true;
    }
    if (op == NIM_DELETE) {
        std::erase_if(trayIcons, same);
        return present;
    }
    return false;
}

// The current dialog is swapped in only for this call and then restored, so nested sends put back
// the outer dialog.
LRESULT FakePlatform::Send(CWnd& dlg, UINT msg, WPARAM wp, LPARAM lp) {
    CWnd* saved = m_dlg;
    m_dlg = &dlg;
    const LRESULT r = dlg.WindowProc(msg, wp, lp);
    m_dlg = saved;
    return r;
}

void FakePlatform::DrawFrame(DcHandle, const RECT& r, COLORREF colour, int width) {
    Record("DrawFrame " + std::to_string(r.left) + "," + std::to_string(r.top) + " " +
           std::to_string(r.right) + "," + std::to_string(r.bottom) + " " + FakeHex(colour) + " " +
           std::to_string(width));
    frameColours.push_back(colour);
}

LRESULT FakePlatform::AnswerAccessibleObject(WPARAM, LPARAM lp, AccessibleSource& source) {
    Record("AnswerAccessibleObject " + FakeHex(unsigned(lp)));
    // Counts a new object only when none is held, so a repeated request while a source is held is
    // not counted again.
    if (!accessibleSource)
        ++accessibleObjectsMade;
    accessibleSource = &source;
    return 1; // stands for the reference a real backend hands back
}

void FakePlatform::NotifyAccessibleEvent(DWORD event, LONG child) {
    readerEvents.push_back(FakeHex(event) + " " + std::to_string(child));
}

void FakePlatform::ReleaseAccessibleObject() {
    Record("ReleaseAccessibleObject");
    // Clearing the source makes the next answer count as a new object.
    accessibleSource = nullptr;
}

void FakePlatform::DrawFocusCue(DcHandle, const RECT& r) {
    Record("DrawFocusCue " + std::to_string(r.left) + "," + std::to_string(r.top) + " " +
           std::to_string(r.right) + "," + std::to_string(r.bottom));
    focusCues.push_back(r);
}

} // namespace dorvex
