// A release of the left button: the position query again, then the page or the player.
#include "ui/content_buttons.h"

#include "net/http.h"
#include "net/servers.h"
#include "skin/skin_layout.h"
#include "ui/DorvexLauncherDlg.h"
#include "ui/answer_reading.h"
#include "ui/messages.h"

namespace dorvex {

std::string ContentPage(int button, bool business) {
    switch (button) {
    case 1:
        return business ? B2bServer + paths::kBusinessComic : WebServer + paths::kHomeComic;
    case 2:
        return business ? B2bServer + paths::kBusinessNovel : WebServer + paths::kHomeNovel;
    case 3:
        return business ? B2bServer + paths::kBusinessVod : WebServer + paths::kHomeVod;
    default:
        return {};
    }
}

std::string PlayerProductPage() {
    return PlayerSite + paths::kPlayerProduct;
}

// Unelevated, the program is started directly; elevated, the desktop's shell is tried first, then
// the UserTask way.
std::vector<ProgramStart> StartWays(bool elevated) {
    if (!elevated)
        return {ProgramStart::Direct};
    return {ProgramStart::DesktopShell, ProgramStart::UserTask};
}

void OpenPage(const std::string& url) {
    Platform& p = Platform::Get();
    const bool elevated = p.IsElevated();
    for (const ProgramStart how : StartWays(elevated))
        if (p.ShellOpen(url, how))
            return;
    // Only an elevated launcher reports the failure; otherwise it stays silent.
    if (elevated)
        AfxMessageBox(kPageNotOpenedText, MB_OK);
}

void StartPlayer(const std::string& path) {
    Platform& p = Platform::Get();
    // The desktop's shell takes any path and fails later, out of sight: a player that is not
    // there is known only by looking first.
    if (path.empty() || !p.IsProgramFile(path)) {
        OpenPage(PlayerProductPage());
        return;
    }
    const bool elevated = p.IsElevated();
    for (const ProgramStart how : StartWays(elevated))
        if (p.StartProgram(path, SW_SHOW, how))
            return;
    // An elevated failure is reported; unelevated, the product page is opened instead.
    if (elevated)
        AfxMessageBox(kPlayerNotStartedText, MB_OK);
    else
        OpenPage(PlayerProductPage());
}

void CDorvexLauncherDlg::OnLButtonUp(UINT /*nFlags*/, CPoint point) {
    Platform& p = Platform::Get();
    // The position query runs on every release, even away from the buttons, and its answer sets
    // business mode before anything is opened.
    const CString answer = FetchUrlText(WebServer + paths::kPositionQuery);

    // Only an answer that ReadAsNumber reads as 1 sets business mode; any other answer clears it.
    m_bB2B = ReadAsNumber(answer) == 1 ? TRUE : FALSE;

    // Repaints only when a button was active, so a release elsewhere costs no paint.
    if (m_nActiveButton >= 1 && m_nActiveButton <= 4)
        p.InvalidateRect(true);

    const int button = HitTest(m_rcButton, point);
    if (button >= 1 && button <= 3) {
        // A PC room or a B2B answer picks the business server's pages.
        OpenPage(ContentPage(button, m_bPcRoom || m_bB2B));
    } else if (button == 4) {
        // With no player value stored, the product page opens; an empty stored path reaches the
        // same page through StartPlayer.
        const std::optional<std::string> player = p.ReadUserString(kPlayerKey, kPlayerValue);
        if (player)
            StartPlayer(*player);
        else
            OpenPage(PlayerProductPage());
    }

    // The release still goes on to the default handling after the launcher's own.
    Default();
}

} // namespace dorvex
