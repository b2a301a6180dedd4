#include "ui/keyboard.h"

#include "skin/drawing.h"
#include "skin/skin_layout.h"
#include "ui/DorvexLauncherDlg.h"

namespace dorvex {

KeyAction DecideKey(UINT message, WPARAM key, bool shift, int focus) {
    if (message == WM_SYSKEYDOWN) {
        if (key == VK_F4)
            return KeyAction::Consumed; // the bar never closes from the keyboard
        if (key == VK_F10 && shift)
            return KeyAction::Menu;
        return KeyAction::None;
    }
    if (message != WM_KEYDOWN)
        return KeyAction::None;
    switch (key) {
    case VK_ESCAPE:
    case VK_RETURN:
        return KeyAction::Consumed;
    case VK_TAB:
        return shift ? KeyAction::Previous : KeyAction::Next;
    case VK_RIGHT:
    case VK_DOWN:
        return KeyAction::Next;
    case VK_LEFT:
    case VK_UP:
        return KeyAction::Previous;
    case VK_SPACE:
        return focus ? KeyAction::Press : KeyAction::Consumed;
    case VK_APPS:
        return KeyAction::Menu;
    case VK_F10:
        return shift ? KeyAction::Menu : KeyAction::None;
    default:
        return KeyAction::None;
    }
}

int MoveFocus(int focus, KeyAction move) {
    if (move == KeyAction::Next)
        return focus % kButtonCount + 1;
    if (move == KeyAction::Previous)
        return focus <= 1 ? kButtonCount : focus - 1;
    return focus;
}

namespace {
// The middle of a button's rectangle: where a key's click lands.
LPARAM CentreOf(const RECT& r) {
    return MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}
} // namespace

bool CDorvexLauncherDlg::OnKey(const MSG& msg) {
    const KeyAction action =
        DecideKey(msg.message, msg.wParam, Platform::Get().IsKeyDown(VK_SHIFT), m_nFocusButton);
    switch (action) {
    case KeyAction::None:
        return false;
    case KeyAction::Consumed:
        return true;
    case KeyAction::Next:
    case KeyAction::Previous:
        m_nFocusButton = MoveFocus(m_nFocusButton, action);
        m_bShowFocus = true; // a key was used: from now on the cue shows
        Platform::Get().InvalidateRect(false);
        return true;
    case KeyAction::Press: {
        // Through the window's own dispatch, as the mouse's messages come: the same handlers,
        // the same query and boxes, and an error reported as a click's would be.
        const LPARAM at = CentreOf(m_rcButton[size_t(m_nFocusButton - 1)]);
        WindowProc(WM_LBUTTONDOWN, 0, at);
        WindowProc(WM_LBUTTONUP, 0, at);
        return true;
    }
    case KeyAction::Menu: {
        const int button = m_nFocusButton ? m_nFocusButton : 1;
        WindowProc(WM_RBUTTONDOWN, 0, CentreOf(m_rcButton[size_t(button - 1)]));
        return true;
    }
    }
    return false;
}

void CDorvexLauncherDlg::DrawFocusCue(DcHandle dc) {
    if (!m_bShowFocus || m_nFocusButton < 1 || m_nFocusButton > kButtonCount)
        return;
    RECT r = m_rcButton[size_t(m_nFocusButton - 1)];
    r.left += 2;
    r.top += 2;
    r.right -= 2;
    r.bottom -= 2;
    Platform::Get().DrawFocusCue(dc, r);
}

} // namespace dorvex
