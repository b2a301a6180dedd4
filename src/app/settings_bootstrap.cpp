#include "app/settings_bootstrap.h"

#include "net/http.h"
#include "net/install_dir.h"
#include "net/servers.h"
#include "skin/settings_file.h"
#include "ui/messages.h"

namespace dorvex {

CString g_strInstallDir;

bool LooksLikeSettingsFile(const std::string& head) {
    std::string_view h(head);
    if (h.substr(0, 3) == "\xEF\xBB\xBF")
        h.remove_prefix(3);
    const size_t first = h.find_first_not_of(" \t\r\n");
    return first == std::string_view::npos || h[first] != '<';
}

bool PrepareInstallFolder() {
    Platform& p = Platform::Get();
    g_strInstallDir = ChooseInstallDir();
    g_strSettingsPath = g_strInstallDir + "\\" + kSettingsFileName;
    // Checked once, before anything is written, even when nothing needs writing yet: the skin
    // switch and the loader check later go by this first finding, and the user hears of a
    // folder that is not protected once, here.
    if (PrepareFolderForWriting(g_strInstallDir) != FolderTrust::Trusted) {
        AfxMessageBox(kFolderNotProtectedText, MB_OK);
        // The launcher runs with what it can read; without a settings file it has nothing to
        // show, and fetching one would be writing into the folder.
        return p.FindFile(g_strSettingsPath);
    }
    if (p.FindFile(g_strSettingsPath))
        return true;

    BOOL fetched = FALSE;
    {
        CWaitCursor wait;
        try {
            fetched = DownloadUrlToFile(WebServer + paths::kSettingsFile, g_strSettingsPath,
                                        &LooksLikeSettingsFile);
        } catch (const CException&) {
            // A transfer that broke or a file that could not be written leaves no settings
            // file behind, so the next start simply tries again.
            fetched = FALSE;
        }
    }
    if (!fetched) {
        AfxMessageBox(kServerErrorText, MB_OK);
        return false;
    }
    return true;
}

} // namespace dorvex
