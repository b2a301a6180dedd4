// The images that paint and pointer messages draw, the leave request and the drag.
#include "launcher_fixture.h"
#include "res/resource.h"

namespace dorvex::test {
namespace {

// After Settings(), each test starts with the skin loaded and the button rectangles computed; the
// call log is cleared last, so the counts below see only the test's own messages.
class Pointer : public LauncherTest {
protected:
    void SetUp() override {
        Settings();
        dlg.LoadSkin();
        dlg.CalcButtonRects();
        fake.calls.clear();
    }
    LPARAM At(int x, int y) { return MAKELPARAM(x, y); }
    const LPARAM kButton2 = MAKELPARAM(150, 20);
    const LPARAM kBackground = MAKELPARAM(10, 60);
};

TEST_F(Pointer, MovesInsideAButtonHoverAndRequestOneLeave) {
    fake.Send(dlg, WM_MOUSEMOVE, 0, kButton2);
    // Adding 1 raises the low word, which holds x, so this move lands at (151, 20), still on
    // button 2; only the first of the two moves asks for a leave notice.
    fake.Send(dlg, WM_MOUSEMOVE, 0, kButton2 + 1);
    EXPECT_EQ(fake.imagesDrawn, (std::vector<int>{IDB_A_BTN2_HOVER, IDB_A_BTN2_HOVER}));
    EXPECT_EQ(fake.Count("SetCursor hand"), 2u);
    EXPECT_EQ(fake.Count("TrackMouseLeave"), 1u);
    EXPECT_EQ(dlg.m_nActiveButton, 2);
    // 0x200 is WM_MOUSEMOVE: every move still reaches default handling after the hover work.
    EXPECT_EQ(fake.Count("Default 0x200"), 2u);
}

TEST_F(Pointer, StateTable) {
    fake.Send(dlg, WM_MOUSEMOVE, 0, kButton2);
    fake.Send(dlg, WM_MOUSEMOVE, 0, kBackground); // onto the bar's background
    EXPECT_EQ(fake.imagesDrawn.back(), IDB_A_IDLE);
    EXPECT_EQ(dlg.m_nActiveButton, 0);
    EXPECT_TRUE(dlg.m_bTracking) << "the leave request stays pending";
    // Back on button 2 while the earlier leave request is still pending, so no second request is
    // made.
    fake.Send(dlg, WM_MOUSEMOVE, 0, kButton2);
    EXPECT_EQ(fake.Count("TrackMouseLeave"), 1u);
    fake.Send(dlg, WM_MOUSELEAVE);
    EXPECT_EQ(fake.imagesDrawn.back(), IDB_A_IDLE);
    EXPECT_FALSE(dlg.m_bTracking);
    EXPECT_EQ(dlg.m_nActiveButton, 2) << "a leave keeps the active button";
    fake.Send(dlg, WM_LBUTTONDOWN, 0, kButton2);
    EXPECT_EQ(fake.imagesDrawn.back(), IDB_A_BTN2_PRESSED);
    const size_t drawn = fake.imagesDrawn.size();
    fake.Send(dlg, WM_LBUTTONDBLCLK, 0, kButton2);
    EXPECT_EQ(fake.imagesDrawn.size(), drawn) << "the second press of a double click draws nothing";
    fake.Send(dlg, WM_PAINT);
    EXPECT_EQ(fake.imagesDrawn.back(), IDB_A_IDLE) << "paint draws the idle image while hovering";
    EXPECT_EQ(fake.Count("BeginPaint"), fake.Count("EndPaint"));
    EXPECT_EQ(fake.Count("GetDC"), fake.Count("ReleaseDC"));
    // 0xF is WM_PAINT; the paint is handled in full and never passed to default handling.
    EXPECT_EQ(fake.Count("Default 0xF"), 0u);
}

TEST_F(Pointer, ImagesAreDrawnAtTheWindowSizeWithMagentaTransparent) {
    fake.Send(dlg, WM_PAINT);
    EXPECT_EQ(fake.calls[1], "Draw 129 420x83 0xFF00FF");
}

// When the fake refuses TrackMouseLeave, the tracking flag stays clear, so the next move asks
// again.
TEST_F(Pointer, ARefusedLeaveRequestIsAskedAgain) {
    fake.leaveRequestAccepted = false;
    fake.Send(dlg, WM_MOUSEMOVE, 0, kButton2);
    fake.Send(dlg, WM_MOUSEMOVE, 0, kButton2);
    EXPECT_EQ(fake.Count("TrackMouseLeave"), 2u);
}

TEST_F(Pointer, APressOnTheBackgroundDragsExceptInAPcRoom) {
    fake.Send(dlg, WM_LBUTTONDOWN, 0, kBackground);
    // 0xA1 is WM_NCLBUTTONDOWN and 2 is HTCAPTION; the lParam 0x3C000A is kBackground packed as y
    // 60 (0x3C) in the high word and x 10 (0xA) in the low word.
    EXPECT_EQ(fake.Count("PostMessage 0xA1 2 0x3C000A"), 1u);
    EXPECT_TRUE(fake.imagesDrawn.empty());
    dlg.m_bPcRoom = TRUE;
    fake.Send(dlg, WM_LBUTTONDOWN, 0, kBackground);
    EXPECT_EQ(fake.Count("PostMessage"), 1u);
    // 0x201 is WM_LBUTTONDOWN; both presses reach default handling, whether or not a drag was
    // posted.
    EXPECT_EQ(fake.Count("Default 0x201"), 2u);
}

} // namespace
} // namespace dorvex::test
