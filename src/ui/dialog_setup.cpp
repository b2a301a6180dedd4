// The launcher dialog: its message map, the window set-up when it opens, the key filter.
#include <utility>

#include "net/loader_update.h"
#include "net/servers.h"
#include "res/resource.h"
#include "ui/DorvexLauncherDlg.h"

namespace dorvex {

namespace {
// The single-instance object. Under its plain name any process of the session could make it
// first, and every launcher after would end at once; in a private namespace bound to the
// Administrators group (S-1-5-32-544) only an elevated process can make or open the name, and
// only administrators and the system may open the namespace.
const InstanceName kInstanceName{"DorvexLauncher", "S-1-5-32-544", "D:P(A;;GA;;;BA)(A;;GA;;;SY)",
                                 "DorvexLauncher", "DorvexLauncher"};
constexpr BYTE kLayeredAlpha = 128; // without LWA_ALPHA it has no effect
} // namespace

CDorvexLauncherDlg::CDorvexLauncherDlg()
    : CDialog(IDD_DORVEXLAUNCHER_DIALOG), m_hIcon(Platform::Get().LoadIcon(IDR_MAINFRAME)) {}

CDorvexLauncherDlg::~CDorvexLauncherDlg() = default;

const MessageMap* CDorvexLauncherDlg::GetMessageMap() const {
    using D = CDorvexLauncherDlg;
    static const MessageMapEntry entries[] = {
        OnMessage<&D::OnPaint>(WM_PAINT),
        OnMessage<&D::OnQueryDragIcon>(WM_QUERYDRAGICON),
        OnMessage<&D::OnLButtonDown>(WM_LBUTTONDOWN),
        OnMessage<&D::OnLButtonDblClk>(WM_LBUTTONDBLCLK),
        OnMessage<&D::OnMouseMove>(WM_MOUSEMOVE),
        OnMessage<&D::OnRButtonDown>(WM_RBUTTONDOWN),
        OnCommand<&D::OnSkinA>(ID_SKIN_A),
        OnCommand<&D::OnSkinB>(ID_SKIN_B),
        OnCommand<&D::OnTray>(ID_TRAY),
        OnMessage<&D::OnTrayNotify>(WM_TRAYNOTIFY),
        OnMessage<&D::OnMouseLeave>(WM_MOUSELEAVE),
        OnMessage<&D::OnLButtonUp>(WM_LBUTTONUP),
        OnMessage<&D::OnUpdateUIState>(WM_UPDATEUISTATE),
        OnMessage<&D::OnSettingChange>(WM_SETTINGCHANGE),
        OnMessage<&D::OnGetObject>(WM_GETOBJECT),
        OnMessage<&D::OnReaderPress>(WM_READERPRESS),
        // Takes the tray icon away with the window, so no dead icon stays behind.
        OnMessage<&D::OnDestroy>(WM_DESTROY),
    };
    static const MessageMap map{CDialog::GetMessageMap(), entries};
    return &map;
}

BOOL CDorvexLauncherDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    Platform& p = Platform::Get();

    p.SetIcon(true, m_hIcon);
    p.SetIcon(false, m_hIcon);

    p.SetExStyle((p.GetExStyle() & ~WS_EX_APPWINDOW) | WS_EX_TOOLWINDOW);

    bool gotHandle = false;
    if (p.CreateNamedMapping(kInstanceName, &gotHandle) && gotHandle) {
        OnOK(); // another launcher runs in this session
        return FALSE;
    }

    m_nScreenWidth = p.GetSystemMetrics(SM_CXSCREEN);
    m_nScreenHeight = p.GetSystemMetrics(SM_CYSCREEN);

    p.SetExStyle(p.GetExStyle() | WS_EX_LAYERED);
    p.SetLayeredAttributes(p.GetSysColor(COLOR_BTNFACE), kLayeredAlpha, LWA_COLORKEY);

    // Registered before anything can fail, so a tray icon added later is restored after an
    // Explorer restart.
    m_uTaskbarCreated = p.RegisterWindowMessage("TaskbarCreated");

    m_bHighContrast = p.HighContrast();

    LoadSkin();
    CalcButtonRects();

    ApplyServerPlacement();

    CheckLoaderUpdate(WebServer + paths::kLoaderFile, kLoaderFileName);
    return TRUE;
}

BOOL CDorvexLauncherDlg::PreTranslateMessage(const MSG& msg) {
    // Esc, Enter and Alt+F4 never close the bar; the focus keys, Space and the menu keys are
    // the launcher's (ui/keyboard.cpp).
    if (OnKey(msg))
        return TRUE;
    return CDialog::PreTranslateMessage(msg);
}

LRESULT CDorvexLauncherDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // A registered message has no fixed code, so it cannot stand in the static map.
    if (m_uTaskbarCreated != 0 && message == m_uTaskbarCreated) {
        if (m_bTrayIconAdded) {
            m_bTrayIconAdded = false; // the new taskbar has no icon of ours
            AddTrayIcon();
            if (!m_bTrayIconAdded) {
                Platform::Get().ShowWindow(SW_SHOW);
                if (std::exchange(m_bInTray, false))
                    Platform::Get().NotifyAccessibleEvent(EVENT_OBJECT_SHOW, CHILDID_SELF);
            }
        }
        return 0;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}

// A tray click is input like any other, and so is a reader's press. What else can reach the dialog
// during a request is safe there: painting draws the current state; TaskbarCreated adds the tray
// icon again; WM_QUERYDRAGICON returns the icon; WM_GETOBJECT and the UI-state and setting changes
// only read or mark the state and paint. None starts a request or touches the waiting one's state.
bool CDorvexLauncherDlg::DeferredDuringRequest(UINT message) const {
    return message == WM_TRAYNOTIFY || message == WM_READERPRESS ||
           CDialog::DeferredDuringRequest(message);
}

HCURSOR CDorvexLauncherDlg::OnQueryDragIcon() {
    return HCURSOR(m_hIcon);
}

} // namespace dorvex
