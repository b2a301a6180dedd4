// Start-up: the install folder and the settings bootstrap.
#include <map>

#include "app/settings_bootstrap.h"
#include "launcher_fixture.h"
#include "ui/messages.h"

namespace dorvex::test {
namespace {

// Holds the application object whose InitInstance each test runs, and the settings URL built on
// WebServer.
class StartUp : public LauncherTest {
protected:
    const std::string kSettingsUrl = WebServer + paths::kSettingsFile;
    CDorvexLauncherApp app;
};

// The folder is the launcher's own when that is one of the two, whatever other drives hold.
TEST_F(StartUp, InstallFolderChoice) {
    struct Case {
        const char* name;
        std::string ownFolder;
        std::vector<std::string> files;
        std::string dir;
    };
    // The own folder wins when it is C:\VALMOR or D:\VALMOR, whatever its case: d:\valmor yields
    // D:\VALMOR, and neither a D probe nor a C settings file overrides it.
    const Case cases[] = {
        {"started from D:\\VALMOR", "D:\\VALMOR", {}, "D:\\VALMOR"},
        {"started from C:\\VALMOR, D probe present",
         "C:\\VALMOR",
         {"D:\\VALMOR\\DorvexLauncher.exe"},
         "C:\\VALMOR"},
        {"started elsewhere, D probe present",
         "C:\\Users\\Public",
         {"D:\\VALMOR\\DorvexLauncher.exe"},
         "C:\\VALMOR"},
        {"started from D:\\VALMOR, C settings present",
         "d:\\valmor",
         {"C:\\VALMOR\\DorvexManager.ini"},
         "D:\\VALMOR"},
        {"no drive D", "C:\\VALMOR", {}, "C:\\VALMOR"},
    };
    for (const Case& c : cases) {
        // A new FakePlatform for each case, swapped back to the fixture's fake at the end of the
        // loop body, so one case's own folder and URL answers cannot reach the next.
        FakePlatform fresh(root.string()); // each start holds its folder anew
        Platform::Set(&fresh);
        std::filesystem::remove_all(root / "c");
        std::filesystem::remove_all(root / "d");
        for (const std::string& f : c.files)
            WriteFile(f, "x");
        fresh.ownFolder = c.ownFolder;
        // The settings fetch fails, so InitInstance ends FALSE, yet the folder globals are already
        // set.
        fresh.Unreachable(kSettingsUrl);
        EXPECT_EQ(app.InitInstance(), FALSE) << c.name;
        EXPECT_EQ(g_strInstallDir, c.dir) << c.name;
        EXPECT_EQ(g_strSettingsPath, c.dir + "\\DorvexManager.ini") << c.name;
        Platform::Set(&fake);
    }
}

TEST_F(StartUp, AMissingSettingsFileIsFetchedIntoANewFolderWithTheWaitCursor) {
    fake.AnswerText(kSettingsUrl, SkinSections(100001));
    fake.AnswerText(kPos, "0");
    fake.Unreachable(kVersion);
    EXPECT_EQ(app.InitInstance(), FALSE);
    EXPECT_EQ(ReadFile(kIni), SkinSections(100001));
    EXPECT_EQ(fake.waitCursorSpans.front(), 1) << "the cursor spans exactly the download";
    EXPECT_EQ(fake.Count("RunModal 102"), 1u);
    EXPECT_EQ(fake.Count(std::string("CreateDirectory C:\\VALMOR ") + kInstallDirSddl), 1u)
        << "the new folder gets the install folder's security";
}

// The install folder's security descriptor, read as data: Wine keeps no ACE as given, so this
// is where its rights are checked.
TEST(InstallFolder, SecurityIsThatOfProgramFiles) {
    const std::string sddl = kInstallDirSddl;
    // rfind at position 0 is a prefix test: the string must open with a DACL.
    ASSERT_EQ(sddl.rfind("D:", 0), 0u) << "a DACL and nothing else";
    const size_t firstAce = sddl.find('(');
    // Between "D:" and the first '(' lie the DACL flags, where 'P' marks it protected.
    const std::string flags = sddl.substr(2, firstAce - 2);
    EXPECT_NE(flags.find('P'), std::string::npos) << "nothing inherited from the drive root";
    std::map<std::string, unsigned long> rights; // trustee -> access mask
    for (size_t at = firstAce; at != std::string::npos; at = sddl.find('(', at + 1)) {
        const std::string ace = sddl.substr(at + 1, sddl.find(')', at) - at - 1);
        std::vector<std::string> f;
        // Splits on ';' and keeps empty fields; s <= size lets a trailing empty field through, so
        // "A;OICI;FA;;;SY" gives A, OICI, FA, "", "" and SY, six fields with the trustee last.
        for (size_t s = 0, e; s <= ace.size(); s = e + 1) {
            e = std::min(ace.find(';', s), ace.size());
            f.push_back(ace.substr(s, e - s));
        }
        ASSERT_EQ(f.size(), 6u) << ace;
        EXPECT_EQ(f[0], "A") << "only allow entries: " << ace;
        EXPECT_EQ(f[1], "OICI") << "inherited by files and folders inside: " << ace;
        // FA is FILE_ALL_ACCESS, 0x1F01FF; any other rights field is parsed as hex, and stoul
        // accepts a 0x prefix.
        const unsigned long mask = f[2] == "FA" ? 0x1F01FFul : std::stoul(f[2], nullptr, 16);
        rights[f[5]] = mask;
    }
    constexpr unsigned long kFullControl = 0x1F01FF;
    // FILE_WRITE_DATA, FILE_APPEND_DATA, FILE_WRITE_EA, FILE_DELETE_CHILD,
    // FILE_WRITE_ATTRIBUTES, DELETE, WRITE_DAC, WRITE_OWNER
    constexpr unsigned long kAnyWrite =
        0x2 | 0x4 | 0x10 | 0x40 | 0x100 | 0x10000 | 0x40000 | 0x80000;
    constexpr unsigned long kReadAndExecute = 0x1200A9;
    // SY, BA and BU are the SDDL names for Local System, the built-in Administrators and the
    // built-in Users.
    EXPECT_EQ(rights, (std::map<std::string, unsigned long>{
                          {"SY", kFullControl}, {"BA", kFullControl}, {"BU", kReadAndExecute}}));
    // 0x1200A9 holds only the bits 0x1, 0x8, 0x20, 0x80, 0x20000 and 0x100000, none of which is in
    // kAnyWrite, so the AND is 0.
    EXPECT_EQ(rights["BU"] & kAnyWrite, 0ul) << "users cannot change what is inside";
}

TEST_F(StartUp, AnExistingSettingsFileIsNotFetched) {
    Settings();
    fake.AnswerText(kPos, "0");
    LoaderCurrent();
    EXPECT_EQ(app.InitInstance(), FALSE);
    // With the file already written by Settings(), the settings URL is never opened, yet the
    // dialog still runs once.
    EXPECT_EQ(fake.Count("OpenUrl " + kSettingsUrl), 0u);
    EXPECT_EQ(fake.Count("RunModal 102"), 1u);
}

TEST_F(StartUp, AnEmptyAnswerMakesAnEmptySettingsFile) {
    fake.AnswerText(kSettingsUrl, "");
    fake.Unreachable(kPos);
    // The return value is left unchecked; only the zero-length settings file matters here.
    app.InitInstance();
    EXPECT_TRUE(Exists(kIni));
    EXPECT_EQ(ReadFile(kIni), "");
}

TEST_F(StartUp, AnySettingsTextIsKeptButNotAWebPage) {
    const std::pair<std::string, bool> cases[] = {
        {"", true},
        {"\xEF\xBB\xBF[SKIN]\r\nTYPE=100001\r\n", true},
        {"; comment\r\n[SKIN]\r\n", true},
        {"TYPE=1 <b>\r\n", true},
        {" \r\n\t", true},
        {"<html>", false},
        {"\r\n\r\n<?xml version=\"1.0\"?>", false},
        {"\xEF\xBB\xBF<!DOCTYPE html>", false},
    };
    // Text is kept unless, after an optional UTF-8 BOM and leading blank lines, it begins with
    // markup; a '<' later in a line, as in "TYPE=1 <b>", is kept.
    for (const auto& [body, kept] : cases)
        EXPECT_EQ(LooksLikeSettingsFile(body), kept) << body;
}

TEST_F(StartUp, AnUnreachableOrBrokenServerShowsOneBoxAndNoWindow) {
    const FakeAnswer answers[] = {
        {0, "", true},
        {200, SkinSections(100001), false, 40},
        {404, "<html>missing</html>"},
        {200, "<!DOCTYPE html><html><body>Log in to use the network</body></html>"},
        {200, "\xEF\xBB\xBF\r\n  <html>portal</html>"},
    };
    // Every answer, from no connection to a web page served with status 200, must end with one box
    // flagged 0x30 (MB_ICONWARNING), no settings file, an empty C:\VALMOR, no dialog and the wait
    // cursor fully released.
    for (const FakeAnswer& a : answers) {
        fake.boxes.clear();
        fake.Answer(kSettingsUrl, a);
        EXPECT_EQ(app.InitInstance(), FALSE);
        ASSERT_EQ(fake.boxes.size(), 1u);
        EXPECT_EQ(fake.boxes[0], std::string(kServerErrorText) + "|0x30");
        EXPECT_FALSE(Exists(kIni));
        EXPECT_EQ(FolderEntries("C:\\VALMOR"), std::vector<std::string>{});
        EXPECT_EQ(fake.Count("RunModal"), 0u);
        EXPECT_EQ(fake.waitCursorDepth, 0);
    }
}

} // namespace
} // namespace dorvex::test
