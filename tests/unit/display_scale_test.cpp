// The launcher at each display scale: the window, its buttons, its place, a move to a monitor of
// another scale, and the hit tests at a scaled button's edges. Numbers at 100 % are the settings
// file's and the servers'; the expected figures are those numbers times the scale, rounded,
// worked out by hand.
#include <fstream>
#include <sstream>

#include "launcher_fixture.h"
#include "platform/keyed_image.h"
#include "res/resource.h"
#include "skin/skin_layout.h"

namespace dorvex::test {
namespace {

struct ScaleRow {
    int dpi;
    int screenW, screenH; // the same 1024 x 768 screen, in window pixels at that scale
    const char* windowA;  // skin A after LoadSkin: "x,y cxxcy"
    RECT button2A;
    int imageA; // the resource the idle image is drawn from
};

// Skin A is 420 x 83 with 60 x 72 buttons; button 2 stands at (135, 6); its default place on a
// 1024 x 768 screen is (302, 635). 110 % is no scale Windows offers by default, but a user can
// set it: the 125 % images, scaled down.
const ScaleRow kRows[] = {
    {96, 1024, 768, "302,635 420x83", {135, 6, 195, 78}, IDB_A_IDLE},
    {106, 1130, 848, "332,701 464x92", {149, 7, 215, 86}, 1000 + IDB_A_IDLE},
    {120, 1280, 960, "378,794 525x104", {169, 8, 244, 98}, 1000 + IDB_A_IDLE},
    {144, 1536, 1152, "453,953 630x125", {203, 9, 293, 117}, 2000 + IDB_A_IDLE},
    {168, 1792, 1344, "529,1111 735x145", {236, 11, 341, 137}, 3000 + IDB_A_IDLE},
    {192, 2048, 1536, "604,1270 840x166", {270, 12, 390, 156}, 4000 + IDB_A_IDLE},
    {240, 2560, 1920, "755,1588 1050x208", {338, 15, 488, 195}, 5000 + IDB_A_IDLE},
};

class DisplayScale : public LauncherTest {
protected:
    void At(const ScaleRow& r) {
        fake.dpi = r.dpi;
        fake.screenWidth = r.screenW;
        fake.screenHeight = r.screenH;
    }
    std::string LastWindow() const {
        return std::to_string(fake.window.x) + "," + std::to_string(fake.window.y) + " " +
               std::to_string(fake.window.cx) + "x" + std::to_string(fake.window.cy);
    }
};

TEST_F(DisplayScale, WindowButtonsPlaceAndImageAtEachScale) {
    for (const ScaleRow& r : kRows) {
        CDorvexLauncherDlg d;
        At(r);
        Settings();
        LoaderCurrent();
        fake.AnswerText(kPos, "0");
        fake.window = FakeWindow{};
        fake.window.exists = fake.window.visible = true;
        fake.Attach(&d);
        fake.Send(d, WM_INITDIALOG);
        EXPECT_EQ(LastWindow(), r.windowA) << r.dpi;
        EXPECT_EQ(d.m_rcButton[1], r.button2A) << r.dpi;
        EXPECT_EQ(d.m_nWidth, 420) << "metrics stay 100 % pixels";
        fake.imagesDrawn.clear();
        fake.calls.clear();
        fake.Send(d, WM_PAINT);
        ASSERT_EQ(fake.imagesDrawn.size(), 1u);
        EXPECT_EQ(fake.imagesDrawn[0], r.imageA) << r.dpi;
        const std::string window = r.windowA;
        const std::string size = window.substr(window.find(' ') + 1);
        EXPECT_EQ(fake.Count("Draw " + std::to_string(r.imageA) + " " + size), 1u) << r.dpi;
        fake.Attach(nullptr);
    }
}

TEST_F(DisplayScale, SkinBAt150Percent) {
    Settings(100002);
    LoaderCurrent();
    fake.AnswerText(kPos, "0");
    At(kRows[3]);
    Open();
    // 190 x 292 at (834, 426); buttons 72 x 100, button 2 at (102, 62).
    EXPECT_EQ(LastWindow(), "1251,639 285x438");
    EXPECT_EQ(dlg.m_rcButton[1], (RECT{153, 93, 261, 243}));
}

TEST_F(DisplayScale, APcRoomsPlaceAt150Percent) {
    Settings();
    LoaderCurrent();
    At(kRows[3]);
    fake.AnswerText(kPos, "PCROOM00001");
    fake.AnswerText(WebServer + paths::kPcRoomQuery + "PCROOM00001", "100,200,1");
    Open();
    EXPECT_EQ(dlg.m_nPosX, 100) << "the server's numbers are kept as given";
    EXPECT_EQ(fake.Count("SetWindowPos 150,300 630x125"), 1u) << "with the old skin's size";
    EXPECT_EQ(LastWindow(), "150,300 285x438");
}

TEST_F(DisplayScale, ABusinessPositionCodeAt150Percent) {
    Settings();
    LoaderCurrent();
    At(kRows[3]);
    fake.AnswerText(kPos, "1");
    fake.AnswerText(kPos2, "9|1"); // bottom right of the 100 % screen, skin A: (604, 655)
    Open();
    EXPECT_EQ(LastWindow(), "906,983 630x125");
}

TEST_F(DisplayScale, MovedToAMonitorOfAnotherScale) {
    OpenAsHome();
    EXPECT_EQ(LastWindow(), "302,635 420x83");
    // The window's new DPI asks for its size first, then changes with the system's rectangle.
    SIZE wanted{0, 0};
    EXPECT_EQ(fake.Send(dlg, WM_GETDPISCALEDSIZE, 144, LPARAM(&wanted)), TRUE);
    EXPECT_EQ(wanted.cx, 630);
    EXPECT_EQ(wanted.cy, 125);
    RECT suggested{1500, 700, 2130, 825};
    fake.calls.clear();
    fake.Send(dlg, WM_DPICHANGED, MAKEWPARAM(144, 144), LPARAM(&suggested));
    EXPECT_EQ(LastWindow(), "1500,700 630x125");
    EXPECT_EQ(fake.Count("SetWindowPos 1500,700 630x125 0x14"), 1u);
    EXPECT_EQ(fake.Count("InvalidateRect erase"), 1u);
    EXPECT_EQ(fake.Count("UpdateWindow"), 1u) << "redrawn at once";
    EXPECT_EQ(dlg.m_rcButton[1], (RECT{203, 9, 293, 117}));
    fake.imagesDrawn.clear();
    fake.Send(dlg, WM_PAINT);
    fake.Send(dlg, WM_MOUSEMOVE, 0, MAKELPARAM(248, 63));
    EXPECT_EQ(fake.imagesDrawn, (std::vector<int>{2000 + IDB_A_IDLE, 2000 + IDB_A_BTN2_HOVER}));
    EXPECT_EQ(fake.Count("Draw 2136 630x125"), 1u);
    // And back: a suggested rectangle of another size does not change the window's own.
    RECT back{300, 600, 301, 601};
    fake.Send(dlg, WM_DPICHANGED, MAKEWPARAM(96, 96), LPARAM(&back));
    EXPECT_EQ(LastWindow(), "300,600 420x83");
    EXPECT_EQ(dlg.m_rcButton[1], (RECT{135, 6, 195, 78}));
}

TEST_F(DisplayScale, ASkinChosenOnAnotherMonitorGoesToThePrimaryScreensPlace) {
    OpenAsHome(); // on the primary screen, 1024 x 768 at 100 %
    RECT suggested{1100, 300, 1730, 425};
    fake.screenDpi = 96;
    fake.dpi = 144; // dragged onto a 150 % monitor right of it
    fake.Send(dlg, WM_DPICHANGED, MAKEWPARAM(144, 144), LPARAM(&suggested));
    fake.calls.clear();
    fake.Send(dlg, WM_COMMAND, ID_SKIN_B);
    // Skin B's default place on the primary screen at its own scale, (834, 426), at the
    // window's scale for now; the system's move back to 100 % then takes its size there.
    EXPECT_EQ(fake.Count("SetWindowPos 834,426 285x438"), 1u)
        << ::testing::PrintToString(fake.calls);
    fake.dpi = 96;
    RECT back{834, 426, 1024, 718};
    fake.Send(dlg, WM_DPICHANGED, MAKEWPARAM(96, 96), LPARAM(&back));
    EXPECT_EQ(LastWindow(), "834,426 190x292");
}

TEST_F(DisplayScale, HitTestsAtTheEdgesOfAScaledButton) {
    At(kRows[3]);
    OpenAsHome();
    // Button 2 at 150 %: (203, 9) to (293, 117), right and bottom outside.
    const struct {
        int x, y, button;
    } points[] = {
        {203, 60, 2}, {202, 60, 0}, {292, 60, 2},  {293, 60, 0},
        {248, 9, 2},  {248, 8, 0},  {248, 116, 2}, {248, 117, 0},
    };
    for (const auto& pt : points) {
        fake.Send(dlg, WM_MOUSEMOVE, 0, MAKELPARAM(pt.x, pt.y));
        EXPECT_EQ(dlg.m_nActiveButton, pt.button) << pt.x << "," << pt.y;
    }
    // The button's corner pixel lies in its rectangle but is see-through in the 150 % image, so
    // the system gives that press to the window below; its neighbour inside the tile is drawn.
    std::ifstream in(std::string(DORVEX_ART_DIR) + "/skins/" +
                         std::to_string(SkinResourceId(IDB_A_IDLE, SkinSetFor(144))) + ".dsk",
                     std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::optional<KeyedImage> img = DecodeRuns(ss.str());
    ASSERT_TRUE(img.has_value());
    ASSERT_EQ(img->width, 630);
    EXPECT_EQ(img->at(203, 9), 0xFF00FFu);
    EXPECT_NE(img->at(248, 60), 0xFF00FFu);
    EXPECT_NE(img->at(203, 60), 0xFF00FFu);
    EXPECT_NE(img->at(292, 60), 0xFF00FFu);
}

TEST_F(DisplayScale, FocusCueGrowsWithTheScale) {
    At(kRows[3]);
    OpenAsHome();
    fake.highContrast = true;
    fake.Send(dlg, WM_SETTINGCHANGE);
    dlg.m_nFocusButton = 2;
    dlg.m_bShowFocus = true;
    fake.calls.clear();
    fake.Send(dlg, WM_PAINT);
    // Inset and width 2 at 100 %, 3 at 150 %.
    EXPECT_EQ(fake.Count("DrawFrame 206,12 290,114 " + FakeHex(fake.highlight) + " 3"), 1u)
        << ::testing::PrintToString(fake.calls);
}

TEST_F(DisplayScale, ScreenReadersGetTheScaledRectangles) {
    At(kRows[3]);
    OpenAsHome();
    const AccessibleView v = dlg.DescribeForReader();
    ASSERT_EQ(v.buttons.size(), 4u);
    const POINT origin = fake.ClientToScreen(POINT{0, 0});
    EXPECT_EQ(v.buttons[1].screen,
              (RECT{origin.x + 203, origin.y + 9, origin.x + 293, origin.y + 117}));
}

// --- the stored images and their scaling -----------------------------------------------------

TEST(KeyedImage, RunsRoundTripAndRefuseAnythingElse) {
    KeyedImage img;
    img.width = 300;
    img.height = 2;
    for (int i = 0; i < 600; ++i)
        img.px.push_back(i < 280 ? 0xFF00FFu : uint32_t(i));
    const std::string data = EncodeRuns(img);
    const std::optional<KeyedImage> back = DecodeRuns(data);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->px, img.px);
    EXPECT_FALSE(DecodeRuns(data.substr(0, data.size() - 4))) << "a pixel short";
    EXPECT_FALSE(DecodeRuns(data + data.substr(8, 4))) << "a run too many";
    EXPECT_FALSE(DecodeRuns(data.substr(0, data.size() - 1))) << "a broken run";
    std::string zero = data;
    zero[8] = 0;
    EXPECT_FALSE(DecodeRuns(zero)) << "an empty run";
    EXPECT_FALSE(DecodeRuns("DSK1\0\0\1\0"));
}

TEST(KeyedImage, ScalingTakesWholePixelsOnly) {
    // Two columns: key and a colour; any output pixel is exactly one of them.
    KeyedImage src;
    src.width = 5;
    src.height = 1;
    src.px = {0xFF00FF, 0xFF00FF, 0x102030, 0x102030, 0x102030};
    const KeyedImage down = ScaleKeyed(src, 4, 1);
    EXPECT_EQ(down.px, (std::vector<uint32_t>{0xFF00FF, 0xFF00FF, 0x102030, 0x102030}));
    const KeyedImage up = ScaleKeyed(src, 10, 2);
    EXPECT_EQ(up.px[3], 0xFF00FFu);
    EXPECT_EQ(up.px[4], 0x102030u);
    EXPECT_EQ(up.px[14], 0x102030u);
}

} // namespace
} // namespace dorvex::test
