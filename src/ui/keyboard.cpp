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
    Platform& p = Platform::Get();
    const KeyAction action =
        DecideKey(msg.message, msg.wParam, p.IsKeyDown(VK_SHIFT), m_nFocusButton);
    switch (action) {
    case KeyAction::None:
        return false;
    case KeyAction::Consumed:
        return true;
    case KeyAction::Next:
    case KeyAction::Previous:
        m_nFocusButton = MoveFocus(m_nFocusButton, action);
        // Windows' rule for focus cues: a key was used, so they show from now on. The system
        // keeps that state for the window and answers WM_UPDATEUISTATE if it changes.
        WindowProc(WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
        m_bShowFocus = (p.CallDefault(WM_QUERYUISTATE, 0, 0) & UISF_HIDEFOCUS) == 0;
        p.InvalidateRect(false);
        p.NotifyAccessibleEvent(EVENT_OBJECT_FOCUS, m_nFocusButton);
        return true;
    case KeyAction::Press:
        PressButton(m_nFocusButton);
        return true;
    case KeyAction::Menu: {
        const int button = m_nFocusButton ? m_nFocusButton : 1;
        WindowProc(WM_RBUTTONDOWN, 0, CentreOf(m_rcButton[size_t(button - 1)]));
        return true;
    }
    }
    return false;
}

void CDorvexLauncherDlg::PressButton(int button) {
    if (button < 1 || button > kButtonCount)
        return;
    // Through the window's own dispatch, as the mouse's messages come: the same handlers, the
    // same query and boxes, and an error reported as a click's would be.
    const LPARAM at = CentreOf(m_rcButton[size_t(button - 1)]);
    WindowProc(WM_LBUTTONDOWN, 0, at);
    WindowProc(WM_LBUTTONUP, 0, at);
}

LRESULT CDorvexLauncherDlg::OnUpdateUIState(WPARAM wParam, LPARAM /*lParam*/) {
    Platform& p = Platform::Get();
    const LRESULT result = Default(); // the system keeps the new state first
    if ((wParam >> 16) & UISF_HIDEFOCUS) {
        const bool show = (p.CallDefault(WM_QUERYUISTATE, 0, 0) & UISF_HIDEFOCUS) == 0;
        if (show != m_bShowFocus) {
            m_bShowFocus = show;
            p.InvalidateRect(false);
        }
    }
    return result;
}

LRESULT CDorvexLauncherDlg::OnSettingChange(WPARAM /*wParam*/, LPARAM /*lParam*/) {
    // Any setting may be the contrast one (the message names it only sometimes); asking again
    // costs one call.
    const bool highContrast = Platform::Get().HighContrast();
    if (highContrast != m_bHighContrast) {
        m_bHighContrast = highContrast;
        Platform::Get().InvalidateRect(false);
    }
    return Default();
}

void CDorvexLauncherDlg::DrawFocusCue(DcHandle dc) {
    if (!m_bShowFocus || m_nFocusButton < 1 || m_nFocusButton > kButtonCount)
        return;
    // Inset and frame are 2 pixels at 100 %, and grow with the scale like the skin.
    const int inset = Px(2);
    RECT r = m_rcButton[size_t(m_nFocusButton - 1)];
    r.left += inset;
    r.top += inset;
    r.right -= inset;
    r.bottom -= inset;
    Platform& p = Platform::Get();
    // The dotted cue is drawn by inverting pixels, which can vanish on a skin's mid-tone; with
    // high contrast on, a solid frame in the user's highlight colour shows on any skin.
    if (m_bHighContrast)
        p.DrawFrame(dc, r, p.GetSysColor(COLOR_HIGHLIGHT), Px(2));
    else
        p.DrawFocusCue(dc, r);
}

} // namespace dorvex
