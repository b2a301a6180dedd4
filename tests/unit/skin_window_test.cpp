// The skin from the settings file on the window, its button rectangles and hit tests.
#include "launcher_fixture.h"
#include "skin/skin_layout.h"

namespace dorvex::test {
namespace {

using Skin = LauncherTest;

// Each case writes the settings file, or none, then checks the type, the idle image id and the
// window placement. The window is centred as sw/2 - cx/2 and sits 50 above the bottom, so 420x83
// on 1024x768 gives x 512 - 210 = 302 and y 768 - 83 - 50 = 635.
TEST_F(Skin, LoadSkinFromTheSettingsFile) {
    struct Case {
        const char* name;
        std::string file;
        int sw, sh;
        int type, x, y, cx, cy, idle;
    };
    const Case cases[] = {
        {"no TYPE", "[100001]\nWIDTH=420\nHEIGHT=83\n", 1024, 768, 100001, 302, 635, 420, 83, 129},
        {"TYPE 100002", SkinSections(100002), 1024, 768, 100002, 834, 426, 190, 292, 145},
        {"TYPE 0", "[SKIN]\nTYPE=0\n[100001]\nWIDTH=420\nHEIGHT=83\n", 1024, 768, 0, 302, 635, 420,
         83, 129},
        {"TYPE 2", "[SKIN]\nTYPE=2\n[100001]\nWIDTH=420\nHEIGHT=83\n", 1024, 768, 2, 302, 635, 420,
         83, 129},
        {"section missing", "[SKIN]\nTYPE=100001\n", 1024, 768, 100001, 512, 717, 1, 1, 129},
        {"odd width", "[100001]\nWIDTH=421\nHEIGHT=83\n", 1366, 768, 100001, 473, 635, 421, 83,
         129},
        {"no file", "", 1024, 768, 100001, 512, 717, 1, 1, 129},
    };
    for (const Case& c : cases) {
        // Removed first so that a case with an empty file text really has no file.
        std::filesystem::remove(Host(kIni));
        if (!c.file.empty())
            WriteFile(kIni, c.file);
        fake.screenWidth = c.sw;
        fake.screenHeight = c.sh;
        CDorvexLauncherDlg d;
        d.m_nScreenWidth = c.sw;
        d.m_nScreenHeight = c.sh;
        d.LoadSkin();
        d.CalcButtonRects();
        EXPECT_EQ(d.m_nSkinType, c.type) << c.name;
        EXPECT_EQ(d.m_nBgBitmapId, c.idle) << c.name;
        // The halves are taken apart, so for the odd width 1366/2 - 421/2 = 683 - 210 = 473, where
        // (1366 - 421)/2 would give 472.
        EXPECT_EQ(fake.window.x, c.x) << c.name;
        EXPECT_EQ(fake.window.y, c.y) << c.name;
        EXPECT_EQ(fake.window.cx, c.cx) << c.name;
        EXPECT_EQ(fake.window.cy, c.cy) << c.name;
        // With no size given, the window is 1x1 and every button rectangle falls back to
        // (1,1)-(2,2).
        if (std::string(c.name) == "section missing") {
            for (const RECT& r : d.m_rcButton)
                EXPECT_EQ(r, (RECT{1, 1, 2, 2}));
        }
    }
}

TEST_F(Skin, ButtonRectangleAndImageIds) {
    WriteFile(kIni, "[100001]\nBTNWIDTH=57\nBTNHEIGHT=77\nBTN2TOPX=205\nBTN2TOPY=5\n");
    dlg.LoadSkin();
    dlg.CalcButtonRects();
    // m_rcButton[1] is button 2: left and top come from BTN2TOPX and BTN2TOPY, right is 205 + 57 =
    // 262 and bottom is 5 + 77 = 82.
    EXPECT_EQ(dlg.m_rcButton[1], (RECT{205, 5, 262, 82}));
    EXPECT_EQ(dlg.m_nHoverBitmapId, (std::array<int, 4>{132, 136, 139, 142}));
    WriteFile(kIni, "[SKIN]\nTYPE=100002\n");
    dlg.LoadSkin();
    EXPECT_EQ(dlg.m_nPressedBitmapId, (std::array<int, 4>{148, 151, 154, 159}));
}

// HitTest returns the 1-based number of the first rectangle that holds the point, or 0 for none;
// left and top edges count as inside, right and bottom do not.
TEST(HitTest, EdgesAndOverlaps) {
    const std::array<RECT, 4> r{
        {{10, 10, 20, 20}, {15, 15, 30, 30}, {40, 0, 50, 10}, {0, 0, 0, 0}}};
    EXPECT_EQ(HitTest(r, {10, 10}), 1);
    EXPECT_EQ(HitTest(r, {20, 12}), 0) << "right edge is outside";
    EXPECT_EQ(HitTest(r, {12, 20}), 0) << "bottom edge is outside";
    EXPECT_EQ(HitTest(r, {16, 16}), 1) << "the lower-numbered button wins";
    EXPECT_EQ(HitTest(r, {25, 25}), 2);
    EXPECT_EQ(HitTest(r, {0, 0}), 0) << "an empty rectangle holds nothing";
}

} // namespace
} // namespace dorvex::test
