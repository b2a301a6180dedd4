// A release of the left button: the position query again, then the page or the player.
#include "launcher_fixture.h"
#include "ui/content_buttons.h"

namespace dorvex::test {
namespace {

class Buttons : public LauncherTest {
protected:
    void SetUp() override {
        Settings();
        dlg.LoadSkin();
        dlg.CalcButtonRects();
    }
    LPARAM OnButton(int n) { return MAKELPARAM(45 + 90 * (n - 1) + 10, 20); }
    void Release(LPARAM at) { fake.Send(dlg, WM_LBUTTONUP, 0, at); }
    const std::string kPlayerKey = "Software\\ESTsoft\\ALSong\\ProgramPath";
};

TEST_F(Buttons, TheBusinessFlagFromEveryReleasesAnswer) {
    const std::pair<const char*, BOOL> cases[] = {
        {"1", TRUE},  {" 1", TRUE}, {"+1", TRUE},  {"01", TRUE},  {"1abc", TRUE},   {"", FALSE},
        {"0", FALSE}, {"2", FALSE}, {"12", FALSE}, {"-1", FALSE}, {"1\r\n0", FALSE}};
    for (const auto& [answer, b2b] : cases) {
        fake.opened.clear();
        fake.AnswerText(kPos, answer);
        Release(OnButton(1));
        EXPECT_EQ(dlg.m_bB2B, b2b) << answer;
        EXPECT_EQ(fake.opened,
                  std::vector<std::string>{b2b ? B2bServer + "/comic.php"
                                               : WebServer + "/free_zone/?menu=free_comic"});
    }
}

TEST_F(Buttons, OrderOfARelease) {
    fake.AnswerText(kPos, "0");
    dlg.m_nActiveButton = 2;
    fake.calls.clear();
    Release(OnButton(2));
    EXPECT_EQ(fake.calls,
              (std::vector<std::string>{"OpenUrl " + kPos, "InvalidateRect erase",
                                        "ShellOpen " + WebServer + "/free_zone/?menu=free_novel",
                                        "Default 0x202"}));
}

TEST_F(Buttons, PagesForEachButtonAndMode) {
    fake.AnswerText(kPos, "0");
    Release(OnButton(3));
    dlg.m_bPcRoom = TRUE;
    for (int n = 1; n <= 3; ++n)
        Release(OnButton(n));
    EXPECT_EQ(fake.opened,
              (std::vector<std::string>{WebServer + "/vod/", B2bServer + "/comic.php",
                                        B2bServer + "/novel.php", B2bServer + "/vod.php"}));
    EXPECT_EQ(fake.requests.size(), 4u) << "the query is made in PC-room mode all the same";
}

TEST_F(Buttons, OnlyTheReleasePointCountsAndOutsideOpensNothing) {
    fake.AnswerText(kPos, "1");
    fake.Send(dlg, WM_LBUTTONDOWN, 0, OnButton(1));
    Release(OnButton(3));
    EXPECT_EQ(fake.opened, std::vector<std::string>{B2bServer + "/vod.php"});
    fake.AnswerText(kPos, "0");
    Release(MAKELPARAM(400, 80));
    EXPECT_EQ(fake.opened.size(), 1u);
    EXPECT_FALSE(dlg.m_bB2B) << "updated though nothing was hit";
    dlg.m_nActiveButton = 0;
    fake.calls.clear();
    Release(MAKELPARAM(400, 80));
    EXPECT_EQ(fake.Count("InvalidateRect"), 0u);
}

TEST_F(Buttons, ADoubleClickOpensTwice) {
    fake.AnswerText(kPos, "0");
    fake.Send(dlg, WM_LBUTTONDOWN, 0, OnButton(2));
    Release(OnButton(2));
    fake.Send(dlg, WM_LBUTTONDBLCLK, 0, OnButton(2));
    Release(OnButton(2));
    EXPECT_EQ(fake.opened.size(), 2u);
}

TEST_F(Buttons, AFailingQueryOpensNothingAndKeepsTheFlag) {
    dlg.m_bB2B = TRUE;
    dlg.m_nActiveButton = 1;
    fake.Unreachable(kPos);
    fake.calls.clear();
    Release(OnButton(1));
    EXPECT_TRUE(dlg.m_bB2B);
    EXPECT_TRUE(fake.opened.empty());
    EXPECT_EQ(fake.Count("InvalidateRect"), 0u);
    EXPECT_EQ(fake.Count("Default"), 0u);
    ASSERT_EQ(fake.boxes.size(), 1u);
    EXPECT_NE(fake.boxes[0].find("|0x10"), std::string::npos);
}

TEST_F(Buttons, ThePlayer) {
    const std::string product = PlayerSite + "/Product/AlSong_Intro.aspx";
    const std::string longPath =
        "C:\\Program Files (x86)\\ESTsoft\\ALSong\\a very long folder name\\ALSong.exe";
    struct Case {
        const char* name;
        std::optional<std::string> value;
        bool startable;
        bool opensProduct;
    };
    const Case cases[] = {{"key absent", std::nullopt, false, true},
                          {"value present", "C:\\ALSong\\ALSong.exe", true, false},
                          {"value long", longPath, true, false},
                          {"program missing", "C:\\ALSong\\gone.exe", false, true},
                          {"empty value", "", false, true}};
    fake.AnswerText(kPos, "0");
    for (const Case& c : cases) {
        fake.opened.clear();
        fake.started.clear();
        fake.userStrings.clear();
        fake.startablePrograms.clear();
        if (c.value)
            fake.userStrings[kPlayerKey] = *c.value;
        if (c.startable)
            fake.startablePrograms.push_back(*c.value);
        Release(OnButton(4));
        EXPECT_EQ(fake.opened,
                  c.opensProduct ? std::vector<std::string>{product} : std::vector<std::string>{})
            << c.name;
        EXPECT_EQ(fake.started.size(), c.startable ? 1u : 0u) << c.name;
    }
    EXPECT_EQ(fake.Count("StartProgram shell C:\\ALSong\\ALSong.exe 5"), 1u);
}

// The path comes from a value any program of the user may write: an elevated launcher never
// starts it with its own token.
TEST_F(Buttons, ThePlayerNeverStartsWithTheLaunchersAdministratorToken) {
    const std::string product = PlayerSite + "/Product/AlSong_Intro.aspx";
    const std::string player = "C:\\Program Files\\ALSong\\ALSong.exe";
    using P = ProgramStart;
    struct Case {
        const char* name;
        bool elevated;
        std::vector<P> failing;
        std::vector<std::string> tried; // the ways asked for, in order
        bool started;
    };
    const std::string direct = "StartProgram direct " + player + " 5";
    const std::string shell = "StartProgram shell " + player + " 5";
    const std::string userToken = "StartProgram user-token " + player + " 5";
    const Case cases[] = {
        {"elevated, the desktop's shell starts it", true, {}, {shell}, true},
        {"elevated, no shell: a normal-user token",
         true,
         {P::DesktopShell},
         {shell, userToken},
         true},
        {"elevated, neither: not started, the product page",
         true,
         {P::DesktopShell, P::UserToken},
         {shell, userToken},
         false},
        {"not elevated: nothing to drop, started directly", false, {}, {direct}, true},
        {"not elevated, the start fails: the product page", false, {P::Direct}, {direct}, false},
    };
    fake.AnswerText(kPos, "0");
    fake.userStrings[kPlayerKey] = player;
    fake.startablePrograms = {player};
    for (const Case& c : cases) {
        fake.elevated = c.elevated;
        fake.failingStarts = c.failing;
        fake.calls.clear();
        fake.opened.clear();
        fake.started.clear();
        Release(OnButton(4));
        std::vector<std::string> tried;
        for (const std::string& call : fake.calls)
            if (call.rfind("StartProgram ", 0) == 0)
                tried.push_back(call);
        EXPECT_EQ(tried, c.tried) << c.name;
        EXPECT_EQ(fake.started.size(), c.started ? 1u : 0u) << c.name;
        EXPECT_EQ(fake.opened,
                  c.started ? std::vector<std::string>{} : std::vector<std::string>{product})
            << c.name;
    }
}

} // namespace
} // namespace dorvex::test
