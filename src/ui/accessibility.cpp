// Screen readers: the window is a tool bar of four push buttons. Its accessible object is the
// backend's, made only when a reader first asks (WM_GETOBJECT), so a start with no reader
// running costs nothing; the dialog describes itself to it on every call, and raises the
// events readers follow as the focus, the skin and the tray change things.
#include "skin/skin_layout.h"
#include "ui/DorvexLauncherDlg.h"
#include "ui/messages.h"

namespace dorvex {

AccessibleView CDorvexLauncherDlg::DescribeForReader() {
    Platform& p = Platform::Get();
    AccessibleView view;
    view.name = kReaderBarName;
    view.visible = !m_bInTray;
    for (int i = 1; i <= kButtonCount; ++i) {
        const RECT& r = m_rcButton[size_t(i - 1)];
        const POINT topLeft = p.ClientToScreen(POINT{r.left, r.top});
        const POINT bottomRight = p.ClientToScreen(POINT{r.right, r.bottom});
        AccessibleButton b;
        b.name = kReaderButtonNames[size_t(i - 1)];
        b.screen = RECT{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
        b.action = kReaderPressAction;
        b.focused = m_nFocusButton == i;
        b.hot = m_nActiveButton == i;
        view.buttons.push_back(b);
    }
    return view;
}

void CDorvexLauncherDlg::PressForReader(int child) {
    // A click may ask the server and show a box: never inside the reader's call, which would
    // keep the reader waiting that long, and could enter a request from within another.
    Platform::Get().PostMessage(WM_READERPRESS, WPARAM(child), 0);
}

LRESULT CDorvexLauncherDlg::OnReaderPress(WPARAM wParam, LPARAM /*lParam*/) {
    // Posted by this window alone, but any program may post to it: only a real button of a
    // window on the screen is pressed.
    if (!m_bInTray && wParam >= 1 && wParam <= WPARAM(kButtonCount))
        PressButton(int(wParam));
    return 0;
}

LRESULT CDorvexLauncherDlg::OnGetObject(WPARAM wParam, LPARAM lParam) {
    // The object id travels as a 32-bit value in lParam.
    if (LONG(DWORD(lParam)) == OBJID_CLIENT) {
        if (const LRESULT r = Platform::Get().AnswerAccessibleObject(wParam, lParam, *this))
            return r;
    }
    return Default(); // the window itself, its frame and the rest: the system's own objects
}

void CDorvexLauncherDlg::NotifyReadersMoved() {
    Platform& p = Platform::Get();
    p.NotifyAccessibleEvent(EVENT_OBJECT_LOCATIONCHANGE, CHILDID_SELF);
    for (int i = 1; i <= kButtonCount; ++i)
        p.NotifyAccessibleEvent(EVENT_OBJECT_LOCATIONCHANGE, i);
}

} // namespace dorvex
