// The last step of the dialog's set-up: the companion loader brought to the server's version.
#include "net/install_dir.h"
#include "net/loader_update.h"
#include "ui/DorvexLauncherDlg.h"
#include "ui/messages.h"

namespace dorvex {

BOOL CDorvexLauncherDlg::CheckLoaderUpdate(CString strDownloadUrl, CString strFileName) {
    // The dialog decides the folder for itself; start-up's choice is not consulted.
    m_strInstallDir = ChooseInstallDir();
    switch (UpdateLoader(m_strInstallDir, strDownloadUrl, strFileName)) {
    case LoaderUpdate::VersionQueryFailed:
        AfxMessageBox(kNetworkErrorText, MB_OK);
        return FALSE;
    case LoaderUpdate::DownloadFailed:
        AfxMessageBox(kServerErrorText, MB_OK);
        return FALSE;
    case LoaderUpdate::FolderNotProtected:
        return FALSE; // start-up has shown its one box about the folder
    case LoaderUpdate::Current:
    case LoaderUpdate::Replaced:
        break;
    }
    return TRUE;
}

} // namespace dorvex
