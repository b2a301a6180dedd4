// LoadSkin and CalcButtonRects: the settings file's skin on the window, and its buttons.
#include "skin/settings_file.h"
#include "skin/skin_layout.h"
#include "ui/DorvexLauncherDlg.h"

namespace dorvex {

void CDorvexLauncherDlg::LoadSkin() {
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

    const POINT place = DefaultPlace(skin, m_nScreenWidth, m_nScreenHeight, m_nWidth, m_nHeight);
    Platform::Get().SetWindowPos(place.x, place.y, m_nWidth, m_nHeight,
                                 SWP_NOZORDER | SWP_SHOWWINDOW);
}

void CDorvexLauncherDlg::CalcButtonRects() {
    SkinMetrics m;
    m.btnWidth = m_nBtnWidth;
    m.btnHeight = m_nBtnHeight;
    m.btnTop = m_ptBtnTop;
    m_rcButton = ButtonRects(m);
}

} // namespace dorvex
