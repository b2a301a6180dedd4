#include "app/DorvexLauncherApp.h"

#include "app/settings_bootstrap.h"
#include "ui/DorvexLauncherDlg.h"

namespace dorvex {

BOOL CDorvexLauncherApp::InitInstance() {
    Platform::Get().InitUserInterface(); // common controls; nothing depends on the result
    CWinAppEx::InitInstance();
    AfxEnableControlContainer();
    SetRegistryKey("DorvexLauncher");

    if (!PrepareInstallFolder())
        return FALSE; // the box is shown; no window

    CDorvexLauncherDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();
    m_pMainWnd = nullptr;
    return FALSE;
}

} // namespace dorvex
