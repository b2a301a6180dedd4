// The launcher's only window and the single record of its state.
#pragma once

#include <array>

#include "platform/framework.h"

namespace dorvex {

// The shell's callback for mouse events on the tray icon.
inline constexpr UINT WM_TRAYNOTIFY = WM_USER + 1;
// A screen reader's "press" of button wParam, posted to run after the reader's call returned.
inline constexpr UINT WM_READERPRESS = WM_USER + 2;

class CDorvexLauncherDlg : public CDialog, public AccessibleSource {
public:
    CDorvexLauncherDlg();
    ~CDorvexLauncherDlg() override;

    const MessageMap* GetMessageMap() const override;
    BOOL PreTranslateMessage(const MSG& msg) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    bool DeferredDuringRequest(UINT message) const override;
    BOOL OnInitDialog() override;

    // Skin settings and layout (ui/skin_window.cpp, on skin/).
    void LoadSkin();
    void CalcButtonRects();
    // The window moved to a monitor of another scale (WM_DPICHANGED): wParam's DPI, lParam the
    // system's suggested window rectangle. And the size the window wants at a coming DPI
    // (WM_GETDPISCALEDSIZE), so that the suggested rectangle is exactly the scaled skin.
    LRESULT OnDpiChanged(WPARAM wParam, LPARAM lParam);
    LRESULT OnGetDpiScaledSize(WPARAM wParam, LPARAM lParam);
    // `v` 100 % pixels in window pixels at the window's scale.
    int Px(int v) const;
    // Painting and pointer feedback (ui/pointer_feedback.cpp, on skin/drawing.h).
    void OnPaint();
    void OnMouseMove(UINT nFlags, CPoint point);
    void OnMouseLeave();
    void OnLButtonDown(UINT nFlags, CPoint point);
    void OnLButtonDblClk(UINT nFlags, CPoint point);
    // Server-driven placement and mode (ui/placement.cpp).
    void ApplyServerPlacement();
    // Content buttons (ui/content_buttons.cpp).
    void OnLButtonUp(UINT nFlags, CPoint point);
    // Context menu, skin switch and tray (ui/menu_tray.cpp).
    void OnRButtonDown(UINT nFlags, CPoint point);
    void OnSkinA();
    void OnSkinB();
    void OnTray();
    void HideToTray();
    LRESULT OnTrayNotify(WPARAM wParam, LPARAM lParam);
    // The keyboard (ui/keyboard.cpp): true when the key message was the launcher's.
    bool OnKey(const MSG& msg);
    // The focus cue on the focused button, once a key has been used; in the highlight colour
    // with high contrast on.
    void DrawFocusCue(DcHandle dc);
    LRESULT OnUpdateUIState(WPARAM wParam, LPARAM lParam);
    LRESULT OnSettingChange(WPARAM wParam, LPARAM lParam);
    // Exactly a click on button 1..4: the mouse's own handlers, at its middle.
    void PressButton(int button);

    // Screen readers (ui/accessibility.cpp).
    AccessibleView DescribeForReader() override;
    void PressForReader(int child) override;
    LRESULT OnGetObject(WPARAM wParam, LPARAM lParam);
    LRESULT OnReaderPress(WPARAM wParam, LPARAM lParam);
    // Tells readers the buttons have moved (a skin change).
    void NotifyReadersMoved();

    // Companion loader update check (ui/loader_check.cpp, on net/loader_update.h).
    BOOL CheckLoaderUpdate(CString strDownloadUrl, CString strFileName);

    HCURSOR OnQueryDragIcon();

    // --- the member record -------------------------------------------------------------------
    int m_nSkinType = 0;
    // Metrics, places and the screen-independent numbers are 100 % pixels, as the settings file
    // and the servers give them; the window stands at m_nDpi / 96 times them (skin/skin_table.h).
    int m_nDpi = 96;
    // The primary screen's DPI: the places on it (default, business, PC room) are scaled by it.
    int m_nScreenDpi = 96;
    int m_nWidth = 0, m_nHeight = 0;
    int m_nBtnWidth = 0, m_nBtnHeight = 0;
    std::array<CPoint, 4> m_ptBtnTop{};
    int m_nBgBitmapId = 0;
    std::array<int, 4> m_nHoverBitmapId{};
    std::array<int, 4> m_nPressedBitmapId{};
    int m_nActiveButton = 0;
    int m_nFocusButton = 0;    // the keyboard's button, 1..4; 0 until a key moves it
    bool m_bShowFocus = false; // the focus cue shows once a key has been used
    bool m_bHighContrast = false;
    bool m_bInTray = false;                      // hidden, with the tray icon to bring it back
    int m_nScreenWidth = 0, m_nScreenHeight = 0; // window pixels of the primary screen
    std::array<RECT, 4> m_rcButton{};            // window pixels: the hit tests' rectangles
    BOOL m_bTracking = FALSE;
    BOOL m_bPcRoom = FALSE;
    BOOL m_bB2B = FALSE;
    int m_nPosX = 0, m_nPosY = 0;
    CString m_strInstallDir;
    HICON m_hIcon; // the application icon

private:
    void SwitchSkin(int code);
    void AddTrayIcon();
    void OnDestroy();

    // The taskbar's re-creation broadcast; 0 where the platform has none.
    UINT m_uTaskbarCreated = 0;
    bool m_bTrayIconAdded = false;
};

} // namespace dorvex
