// A release of the left button: the position query again, then the page or the player.
#include "launcher_fixture.h"
#include "ui/content_buttons.h"
#include "ui/messages.h"

namespace dorvex::test {
namespace {

// Each test starts from a dialog whose settings, skin and button rectangles are ready, so a
// WM_LBUTTONUP is hit-tested against real rectangles.
class Buttons : public LauncherTest {
protected:
    // The steps run in this order so that the rectangles are computed from the skin that has just
    // been loaded from the settings.
    void SetUp() override {
        Settings();
        dlg.LoadSkin();
        dlg.CalcButtonRects();
    }
    // Returns a point 10 pixels into button n at height 20, taking buttons as starting 45 pixels
    // from the left and 90 apart; for example, n = 2 gives x = 45 + 90 + 10 = 145.
    LPARAM OnButton(int n) { return MAKELPARAM(45 + 90 * (n - 1) + 10, 20); }
    // Sends only the up message with no key state; the tests show that this alone, with no down
    // before it, acts on a button.
    void Release(LPARAM at) { fake.Send(dlg, WM_LBUTTONUP, 0, at); }
    // The user-registry value that holds the player's program path, used as the key into the
    // fake's userStrings.
    const std::string kPlayerKey = "Software\\ESTsoft\\ALSong\\ProgramPath";
};

// The flag is worked out again from each release's own answer. " 1", "+1", "01" and "1abc" count
// as business; "12", "-1", the empty answer and "1\r\n0" do not.
TEST_F(Buttons, TheBusinessFlagFromEveryReleasesAnswer) {
    const std::pair<const char*, BOOL> cases[] = {
        {"1", TRUE},  {" 1", TRUE}, {"+1", TRUE},  {"01", TRUE},  {"1abc", TRUE},   {"", FALSE},
        {"0", FALSE}, {"2", FALSE}, {"12", FALSE}, {"-1", FALSE}, {"1\r\n0", FALSE}};
    for (const auto& [answer, b2b] : cases) {
        // Cleared for each case, so each case checks exactly the one page its release opened.
        fake.opened.clear();
        fake.AnswerText(kPos, answer);
        Release(OnButton(1));
        EXPECT_EQ(dlg.m_bB2B, b2b) << answer;
        // The flag picks the server: TRUE opens the business server's comic page, FALSE the web
        // server's free-zone comic page.
        EXPECT_EQ(fake.opened,
                  std::vector<std::string>{b2b ? B2bServer + "/comic.php"
                                               : WebServer + "/free_zone/?menu=free_comic"});
    }
}

// The fixed sequence is: the query, then a repaint, then the page, and last the default handling
// of WM_LBUTTONUP (0x202).
TEST_F(Buttons, OrderOfARelease) {
    fake.AnswerText(kPos, "0");
    // An active button is set so that the release has something to repaint; with 0, no
    // InvalidateRect is expected.
    dlg.m_nActiveButton = 2;
    // Cleared after the setup so that only the release's own calls are compared.
    fake.calls.clear();
    Release(OnButton(2));
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"OpenUrl " + kPos, "InvalidateRect erase",
                                                    "ShellOpen shell " + WebServer +
                                                        "/free_zone/?menu=free_novel",
                                                    "Default 0x202"}));
}

// One release in home mode, then three in PC-room mode, which sends every button to the business
// server's pages.
TEST_F(Buttons, PagesForEachButtonAndMode) {
    fake.AnswerText(kPos, "0");
    Release(OnButton(3));
    // The flag is set between releases, which shows that the mode is read at each release.
    dlg.m_bPcRoom = TRUE;
    for (int n = 1; n <= 3; ++n)
        Release(OnButton(n));
    EXPECT_EQ(fake.opened,
              (std::vector<std::string>{WebServer + "/vod/", B2bServer + "/comic.php",
                                        B2bServer + "/novel.php", B2bServer + "/vod.php"}));
    // Four releases make four requests: PC-room mode does not skip the position query.
    EXPECT_EQ(fake.requests.size(), 4u) << "the query is made in PC-room mode all the same";
}

TEST_F(Buttons, OnlyTheReleasePointCountsAndOutsideOpensNothing) {
    fake.AnswerText(kPos, "1");
    // The press is on button 1, but button 3's page opens: only the release point chooses.
    fake.Send(dlg, WM_LBUTTONDOWN, 0, OnButton(1));
    Release(OnButton(3));
    EXPECT_EQ(fake.opened, std::vector<std::string>{B2bServer + "/vod.php"});
    fake.AnswerText(kPos, "0");
    // (400, 80) lies outside every button; the query is still made and the flag is set from its
    // answer "0", but nothing opens.
    Release(MAKELPARAM(400, 80));
    EXPECT_EQ(fake.opened.size(), 1u);
    EXPECT_FALSE(dlg.m_bB2B) << "updated though nothing was hit";
    // With no active button, a release outside repaints nothing.
    dlg.m_nActiveButton = 0;
    fake.calls.clear();
    Release(MAKELPARAM(400, 80));
    EXPECT_EQ(fake.Count("InvalidateRect"), 0u);
}

TEST_F(Buttons, ADoubleClickOpensTwice) {
    fake.AnswerText(kPos, "0");
    fake.Send(dlg, WM_LBUTTONDOWN, 0, OnButton(2));
    Release(OnButton(2));
    // A double click gives down, up, double-click, up; each up opens the page, so it opens twice.
    fake.Send(dlg, WM_LBUTTONDBLCLK, 0, OnButton(2));
    Release(OnButton(2));
    EXPECT_EQ(fake.opened.size(), 2u);
}

TEST_F(Buttons, AFailingQueryOpensNothingAndKeepsTheFlag) {
    dlg.m_bB2B = TRUE;
    dlg.m_nActiveButton = 1;
    // Makes the position request fail, which must stop the release before any repaint, page or
    // default handling.
    fake.Unreachable(kPos);
    fake.calls.clear();
    Release(OnButton(1));
    EXPECT_TRUE(dlg.m_bB2B);
    EXPECT_TRUE(fake.opened.empty());
    EXPECT_EQ(fake.Count("InvalidateRect"), 0u);
    EXPECT_EQ(fake.Count("Default"), 0u);
    ASSERT_EQ(fake.boxes.size(), 1u);
    // The one box carries the style 0x10, the stop box of the dialog tests.
    EXPECT_NE(fake.boxes[0].find("|0x10"), std::string::npos);
}

// Button 4 starts the player from the path in the user's registry value, or else opens the
// player's product page.
TEST_F(Buttons, ThePlayer) {
    const std::string product = PlayerSite + "/Product/AlSong_Intro.aspx";
    const std::string longPath =
        "C:\\Program Files (x86)\\ESTsoft\\ALSong\\a very long folder name\\ALSong.exe";
    // Real files are written so that existence checks find them; the second file's path is longer
    // than in the other cases.
    WriteFile("C:\\ALSong\\ALSong.exe", "MZ");
    WriteFile(longPath, "MZ");
    struct Case {
        const char* name;
        std::optional<std::string> value;
        bool startable;
        bool opensProduct;
    };
    // A path that names no file, or a folder, is no player: the desktop's shell would take it
    // and fail out of sight, so the product page opens, as for a missing key.
    const Case cases[] = {
        {"key absent", std::nullopt, false, true},
        {"value present", "C:\\ALSong\\ALSong.exe", true, false},
        {"value long", longPath, true, false},
        {"program missing", "C:\\ALSong\\gone.exe", false, true},
        {"missing, though the shell would take it", "C:\\ALSong\\gone.exe", true, true},
        {"a folder", "C:\\ALSong", true, true},
        {"empty value", "", false, true}};
    fake.AnswerText(kPos, "0");
    for (const Case& c : cases) {
        fake.opened.clear();
        fake.started.clear();
        fake.userStrings.clear();
        fake.startablePrograms.clear();
        fake.calls.clear();
        if (c.value)
            fake.userStrings[kPlayerKey] = *c.value;
        // startable is true only in cases with a value, so *c.value is never read for the absent
        // key.
        if (c.startable)
            fake.startablePrograms.push_back(*c.value);
        Release(OnButton(4));
        EXPECT_EQ(fake.opened,
                  c.opensProduct ? std::vector<std::string>{product} : std::vector<std::string>{})
            << c.name;
        // "Missing, though the shell would take it" shows that the path is checked as an existing
        // file before StartProgram is ever called.
        EXPECT_EQ(fake.started.size(), c.opensProduct ? 0u : 1u) << c.name;
        EXPECT_EQ(fake.Count("StartProgram"), c.opensProduct ? 0u : 1u)
            << c.name << ": nothing is handed over that names no program";
    }
}

// Neither a page nor the player ever starts with the launcher's administrator token: the
// player's path comes from a value any program of the user may write, and an elevated
// ShellExecute finds the browser for "http" under the user's own HKCU\Software\Classes.
// Elevated x {the desktop's shell, the user task} working or failing x {page, player}; then the
// launcher that is not elevated.
TEST_F(Buttons, NothingStartsWithTheLaunchersAdministratorToken) {
    const std::string page = WebServer + "/free_zone/?menu=free_comic";
    const std::string player = "C:\\Program Files\\ALSong\\ALSong.exe";
    const std::string product = PlayerSite + "/Product/AlSong_Intro.aspx";
    WriteFile(player, "MZ");
    using P = ProgramStart;
    // Done: the page or the player started. Box: a warning box instead. Product: the player's
    // product page opened in its place.
    enum Outcome { Done, Box, Product };
    struct Case {
        bool elevated;
        std::vector<P> failing;
        std::vector<std::string> tried; // "direct", "shell", "task": the ways asked, in order
        Outcome outcome;
    };
    // Elevated, the desktop's shell is tried first and the user task only when the shell fails; if
    // both fail, a box follows and the direct start is never tried. Not elevated, only the direct
    // start is used.
    const Case cases[] = {
        {true, {}, {"shell"}, Done},
        {true, {P::DesktopShell}, {"shell", "task"}, Done},
        {true, {P::UserTask}, {"shell"}, Done},
        {true, {P::DesktopShell, P::UserTask}, {"shell", "task"}, Box},
        {true, {P::DesktopShell, P::UserTask, P::Direct}, {"shell", "task"}, Box},
        {false, {}, {"direct"}, Done},
        {false, {P::DesktopShell, P::UserTask}, {"direct"}, Done},
        // Its own start failing: the page is silent, as ever; the player offers its product page.
        {false, {P::Direct}, {"direct"}, Product},
    };
    fake.AnswerText(kPos, "0");
    fake.userStrings[kPlayerKey] = player;
    fake.startablePrograms = {player};
    // Every case runs twice: once for the page (button 1) and once for the player (button 4).
    for (const bool isPlayer : {false, true}) {
        for (const Case& c : cases) {
            std::string name = std::string(isPlayer ? "player" : "page") +
                               (c.elevated ? ", elevated" : ", not elevated") + ", failing:";
            for (P f : c.failing)
                name += " " + std::to_string(int(f));
            // Set for each case; the fake reads them at every start it is asked for.
            fake.elevated = c.elevated;
            fake.failingStarts = c.failing;
            fake.calls.clear();
            fake.opened.clear();
            fake.started.clear();
            fake.boxes.clear();
            Release(OnButton(isPlayer ? 4 : 1));
            const std::string verb = isPlayer ? "StartProgram " : "ShellOpen ";
            // Takes the way word after the verb in each matching call; for example, "ShellOpen
            // shell <url>" gives "shell".
            std::vector<std::string> tried;
            for (const std::string& call : fake.calls)
                if (call.rfind(verb, 0) == 0)
                    tried.push_back(
                        call.substr(verb.size(), call.find(' ', verb.size()) - verb.size()));
            EXPECT_EQ(tried, c.tried) << name;
            // Each target has its own text; both boxes use the warning style 0x30.
            const std::string box =
                std::string(isPlayer ? kPlayerNotStartedText : kPageNotOpenedText) + "|0x30";
            EXPECT_EQ(fake.boxes,
                      c.outcome == Box ? std::vector<std::string>{box} : std::vector<std::string>{})
                << name;
            const bool done = c.outcome == Done;
            if (isPlayer) {
                EXPECT_EQ(fake.started.size(), done ? 1u : 0u) << name;
                EXPECT_TRUE(fake.opened.empty()) << name;
                // Only the unelevated player whose direct start fails opens the product page, and
                // it does so through a direct ShellOpen.
                EXPECT_EQ(fake.Count("ShellOpen direct " + product), c.outcome == Product ? 1u : 0u)
                    << name << ": an unelevated launcher whose start fails offers the product page";
            } else {
                EXPECT_EQ(fake.opened,
                          done ? std::vector<std::string>{page} : std::vector<std::string>{})
                    << name;
            }
            // Direct starts expected: 0 when elevated; 2 for the failing unelevated player (its
            // StartProgram and the product page's ShellOpen); otherwise 1.
            EXPECT_EQ(fake.Count("StartProgram direct") + fake.Count("ShellOpen direct"),
                      c.elevated                         ? 0u
                      : isPlayer && c.outcome == Product ? 2u
                                                         : 1u)
                << name << ": never the launcher's own token while it is elevated";
        }
    }
}

} // namespace
} // namespace dorvex::test
