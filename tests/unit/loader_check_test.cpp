// The companion loader brought to the version the server names, and the boxes of its failures.
#include "launcher_fixture.h"
#include "net/loader_update.h"
#include "platform/pe_version.h"
#include "ui/messages.h"

namespace dorvex::test {
namespace {

// Each test presets the installed copy, the version answer and the download answer on the fake
// platform, then runs the dialog's own CheckLoaderUpdate.
class Loader : public LauncherTest {
protected:
    // These bytes are accepted as a program download. They end in readable text so a test can tell
    // the replaced copy from the old one.
    const std::string kProgram = std::string("MZ") + std::string(0x3A, '\0') +
                                 std::string("\x40\0\0\0", 4) + std::string("PE\0\0", 4) +
                                 "new loader";
    // The version query always goes first. The requests then hold one entry when the installed
    // copy is kept and two when the loader is also fetched.
    BOOL Check() { return dlg.CheckLoaderUpdate(kLoader, kLoaderFileName); }
};

TEST(LoaderVersion, OnlyAWholeVersionIsNamed) {
    struct Case {
        const char* answer;
        bool named;
    };
    const Case cases[] = {
        {"3.1.4.1", true},
        {"version: 3.1.4.1", true},
        {"latest: 3.1.4.1 (stable)", true},
        {"v3.1.4.1", true},
        {"3.1.4.1,3.1.4.2", true},
        {"3.1.4.12", false},
        {"13.1.4.1", false},
        {"3.1.4.1.5", false},
        {"0.3.1.4.1", false},
        {"3.1.4.12 and 3.1.4.1", true}, // the second occurrence stands alone
        {"3.1.4.10 3.1.4.11", false},
        {"3.1.4", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NamesVersion(c.answer, "3.1.4.1"), c.named) << c.answer;
    EXPECT_FALSE(NamesVersion("3.1.4.1", "")) << "a loader without version is never current";
}

TEST_F(Loader, TheVersionAnswerDecides) {
    const std::pair<const char*, bool> cases[] = {{"3.1.4.1", false},
                                                  {"3.1.4.12", true},
                                                  {"latest: 3.1.4.1 (stable)", false},
                                                  {"3.1.4.2", true},
                                                  {"3.1.4.1\r\n", false},
                                                  {"3.1\r\n.4.1", false},
                                                  {"13.1.4.1", true},
                                                  {"", true}};
    for (const auto& [answer, downloads] : cases) {
        // The file and its version are rewritten each pass. Otherwise the previous case's download
        // would leave kProgram in place, and the content check could not tell a skip from a
        // download.
        WriteFile(kLoaderPath, "MZ old");
        fake.fileVersions[kLoaderPath] = {3, 1, 4, 1};
        fake.AnswerText(kVersion, answer);
        fake.AnswerText(kLoader, kProgram);
        fake.requests.clear();
        EXPECT_EQ(Check(), TRUE) << answer;
        // One request is the version query alone; two means the loader body was requested too.
        EXPECT_EQ(fake.requests.size(), downloads ? 2u : 1u) << answer;
        EXPECT_EQ(ReadFile(kLoaderPath), downloads ? kProgram : "MZ old") << answer;
    }
}

// With neither folder nor loader present, C:\VALMOR is created once with the install-dir security
// descriptor. The whole check runs inside a single wait-cursor span.
TEST_F(Loader, AMissingLoaderAndFolderAreFetched) {
    fake.AnswerText(kVersion, "0.0.0.0");
    fake.AnswerText(kLoader, kProgram);
    EXPECT_EQ(Check(), TRUE);
    EXPECT_EQ(ReadFile(kLoaderPath), kProgram);
    EXPECT_EQ(fake.waitCursorSpans, std::vector<int>{1});
    EXPECT_EQ(fake.Count(std::string("CreateDirectory C:\\VALMOR ") + kInstallDirSddl), 1u);
}

// When the launcher runs from D:\VALMOR, the install dir follows its own folder instead of drive
// C. An empty version answer still downloads there.
TEST_F(Loader, TheDriveDInstall) {
    fake.ownFolder = "D:\\VALMOR";
    MakeFolder("D:\\VALMOR"); // the launcher's own folder
    fake.AnswerText(kVersion, "");
    fake.AnswerText(kLoader, kProgram);
    EXPECT_EQ(Check(), TRUE);
    EXPECT_EQ(dlg.m_strInstallDir, "D:\\VALMOR");
    EXPECT_EQ(ReadFile("D:\\VALMOR\\LauncherLoader.exe"), kProgram);
}

// A version query that cannot connect returns FALSE with one network-error box. It stops before
// the loader request and before any folder is created.
TEST_F(Loader, AnUnreachableServerShowsOneBoxAndDownloadsNothing) {
    fake.Unreachable(kVersion);
    EXPECT_EQ(Check(), FALSE);
    EXPECT_EQ(fake.boxes, std::vector<std::string>{std::string(kNetworkErrorText) + "|0x30"});
    EXPECT_EQ(fake.requests.size(), 1u);
    EXPECT_FALSE(Exists("C:\\VALMOR"));
}

// Three answers are each refused with FALSE and one server-error box: a 200 HTML page, a 404 page,
// and the failed answer. The old copy stays and no other file is left beside it.
TEST_F(Loader, WhatIsNotAProgramNeverReplacesTheInstalledCopy) {
    const FakeAnswer answers[] = {
        {200, "<html>captive portal</html>"}, {404, "<html>missing</html>"}, {0, "", true}};
    for (const FakeAnswer& a : answers) {
        fake.boxes.clear();
        WriteFile(kLoaderPath, "MZ old");
        fake.AnswerText(kVersion, "9.9.9.9");
        fake.Answer(kLoader, a);
        EXPECT_EQ(Check(), FALSE);
        EXPECT_EQ(fake.boxes, std::vector<std::string>{std::string(kServerErrorText) + "|0x30"});
        EXPECT_EQ(ReadFile(kLoaderPath), "MZ old");
        EXPECT_EQ(FolderEntries("C:\\VALMOR"), std::vector<std::string>{"LauncherLoader.exe"});
    }
}

// A body that breaks off throws CInternetException out of Check, for the message dispatch to
// handle. Before it leaves, the wait cursor is back at depth 0 and no temporary file remains.
TEST_F(Loader, ABrokenDownloadKeepsTheOldCopyAndReachesTheDispatch) {
    WriteFile(kLoaderPath, "MZ old");
    fake.AnswerText(kVersion, "");
    fake.Answer(kLoader, {200, kProgram, false, 10});
    EXPECT_THROW(Check(), CInternetException);
    EXPECT_EQ(fake.waitCursorDepth, 0);
    EXPECT_EQ(ReadFile(kLoaderPath), "MZ old");
    EXPECT_EQ(FolderEntries("C:\\VALMOR"), std::vector<std::string>{"LauncherLoader.exe"});
}

// Each part prints as an unsigned 16-bit value, so 65535 and 32768 appear as written and never as
// negatives.
TEST(FormatVersion, PartsAreUnsigned16Bit) {
    EXPECT_EQ(pe::FormatVersion({3, 10, 0, 25}), "3.10.0.25");
    EXPECT_EQ(pe::FormatVersion({65535, 32768, 0, 1}), "65535.32768.0.1");
}

} // namespace
} // namespace dorvex::test
