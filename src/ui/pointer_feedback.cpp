// Painting and pointer feedback: one skin image over the whole window, hover and press looks,
// the leave request and the drag by the background.
#include "skin/drawing.h"
#include "skin/skin_layout.h"
#include "ui/DorvexLauncherDlg.h"

namespace dorvex {

void CDorvexLauncherDlg::OnPaint() {
    PaintDc dc;
    DrawSkinImage(dc.get(), m_nBgBitmapId, m_nDpi, Px(m_nWidth), Px(m_nHeight));
    DrawFocusCue(dc.get());
}

void CDorvexLauncherDlg::OnMouseMove(UINT /*nFlags*/, CPoint point) {
    m_nActiveButton = HitTest(m_rcButton, point);
    {
        ClientDc dc;
        if (m_nActiveButton == 0) {
            DrawSkinImage(dc.get(), m_nBgBitmapId, m_nDpi, Px(m_nWidth), Px(m_nHeight));
            DrawFocusCue(dc.get());
        } else {
            Platform::Get().SetHandCursor();
            DrawSkinImage(dc.get(), m_nHoverBitmapId[m_nActiveButton - 1], m_nDpi, Px(m_nWidth),
                          Px(m_nHeight));
            DrawFocusCue(dc.get());
            if (!m_bTracking)
                m_bTracking = Platform::Get().TrackMouseLeave() ? TRUE : FALSE;
        }
    }
    Default();
}

void CDorvexLauncherDlg::OnMouseLeave() {
    m_bTracking = FALSE;
    {
        ClientDc dc;
        DrawSkinImage(dc.get(), m_nBgBitmapId, m_nDpi, Px(m_nWidth), Px(m_nHeight));
        DrawFocusCue(dc.get());
    }
    Default();
}

void CDorvexLauncherDlg::OnLButtonDown(UINT /*nFlags*/, CPoint point) {
    m_nActiveButton = HitTest(m_rcButton, point);
    if (m_nActiveButton != 0) {
        Platform::Get().SetHandCursor();
        ClientDc dc;
        DrawSkinImage(dc.get(), m_nPressedBitmapId[m_nActiveButton - 1], m_nDpi, Px(m_nWidth),
                      Px(m_nHeight));
        DrawFocusCue(dc.get());
    } else if (!m_bPcRoom) {
        // The default procedure then moves the window as if its title bar had been pressed.
        Platform::Get().PostMessage(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(point.x, point.y));
    }
    Default();
}

void CDorvexLauncherDlg::OnLButtonDblClk(UINT /*nFlags*/, CPoint /*point*/) {
    Default();
}

} // namespace dorvex
