// LoadSkin and CalcButtonRects: the settings file's skin on the window, and its buttons.
#include "skin/settings_file.h"
#include "skin/skin_layout.h"
#include "ui/DorvexLauncherDlg.h"

namespace dorvex {

void CDorvexLauncherDlg::LoadSkin() {
    // The scale of the monitor the window is on (the system's, before Windows 8.1). A window
    // moved to a monitor of another scale keeps that scale until the system moves it back onto
    // the primary screen's and says so (OnDpiChanged).
    m_nDpi = Platform::Get().WindowDpi();
    m_nScreenDpi = Platform::Get().ScreenDpi();
    m_nSkinType = ReadSetting(kSkinSection, kTypeKey, kSkinA);
    const SkinInfo& skin = SkinForType(m_nSkinType);
    const SkinMetrics m = ReadSkinMetrics(skin);
    m_nWidth = m.width;
    m_nHeight = m.height;
    m_nBtnWidth = m.btnWidth;
    m_nBtnHeight = m.btnHeight;
    m_ptBtnTop = m.btnTop;

    m_nBgBitmapId = skin.idle;
    m_nHoverBitmapId = skin.hover;
    m_nPressedBitmapId = skin.pressed;

    const POINT place = ScaledDefaultPlace(skin, m_nScreenWidth, m_nScreenHeight, m_nWidth,
                                           m_nHeight, m_nScreenDpi);
    Platform::Get().SetWindowPos(place.x, place.y, Px(m_nWidth), Px(m_nHeight),
                                 SWP_NOZORDER | SWP_SHOWWINDOW);
}

int CDorvexLauncherDlg::Px(int v) const {
    return ScaleLength(v, m_nDpi);
}

void CDorvexLauncherDlg::CalcButtonRects() {
    SkinMetrics m;
    m.btnWidth = m_nBtnWidth;
    m.btnHeight = m_nBtnHeight;
    m.btnTop = m_ptBtnTop;
    m_rcButton = ButtonRects(m, m_nDpi);
}

LRESULT CDorvexLauncherDlg::OnGetDpiScaledSize(WPARAM wParam, LPARAM lParam) {
    const int dpi = int(LOWORD(wParam));
    if (dpi <= 0 || lParam == 0)
        return FALSE;
    auto* size = reinterpret_cast<SIZE*>(lParam);
    size->cx = ScaleLength(m_nWidth, dpi);
    size->cy = ScaleLength(m_nHeight, dpi);
    return TRUE;
}

LRESULT CDorvexLauncherDlg::OnDpiChanged(WPARAM wParam, LPARAM lParam) {
    const int dpi = int(LOWORD(wParam));
    if (dpi <= 0 || lParam == 0)
        return 0;
    m_nDpi = dpi;
    CalcButtonRects();
    // The system's rectangle keeps the window under the pointer while a drag crosses monitors;
    // its size is ours (OnGetDpiScaledSize), and is taken from the scale in any case, so the
    // image and the hit tests always agree with the window.
    const RECT& suggested = *reinterpret_cast<const RECT*>(lParam);
    Platform& p = Platform::Get();
    p.SetWindowPos(suggested.left, suggested.top, Px(m_nWidth), Px(m_nHeight),
                   SWP_NOZORDER | SWP_NOACTIVATE);
    p.InvalidateRect(true);
    p.UpdateWindow(); // at the new scale at once, not after whatever the queue holds
    NotifyReadersMoved();
    return 0;
}

} // namespace dorvex
