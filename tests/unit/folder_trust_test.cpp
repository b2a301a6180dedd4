// The install folder: which one a launcher uses, whether it may write there, and what it does
// and does not do in a folder that is not protected.
#include <map>

#include "app/settings_bootstrap.h"
#include "launcher_fixture.h"
#include "net/loader_trust.h"
#include "platform/folder_trust.h"
#include "ui/messages.h"

namespace dorvex::test {
namespace {

using T = FolderFacts::Trustee;
// The masks Protected grants: full control to the three trustees that may change the folder, read
// and execute to everyone else.
constexpr DWORD kFullControl = 0x1F01FF, kReadExecute = 0x1200A9;

// A folder as the installer leaves it: Administrators own it; SYSTEM, Administrators and
// TrustedInstaller may change it, everyone else read it.
FolderFacts Protected() {
    FolderFacts f;
    // All four flags are set; clearing any one of them gives that flag's own result in the table
    // below.
    f.exists = f.isFolder = f.readable = f.fixedDrive = true;
    f.owner = T::Administrators;
    f.grants = {{T::System, kFullControl},
                {T::Administrators, kFullControl},
                {T::TrustedInstaller, kFullControl},
                {T::Other, kReadExecute}};
    return f;
}

// Takes the facts by value and changes only the copy, so each case derives from a fresh
// Protected().
FolderFacts With(FolderFacts f, void (*change)(FolderFacts&)) {
    change(f);
    return f;
}
// Adds a second grant for Other on top of read-execute; in the table, any write-type bit in it
// makes the folder OthersMayWrite, while extra read, list and execute bits keep it Trusted.
FolderFacts OthersGet(DWORD rights) {
    FolderFacts f = Protected();
    f.grants.push_back({T::Other, rights});
    return f;
}

// Where several facts fail at once, the order of the checks decides. For "a junction whose target
// is unreadable", exists and reparsePoint are set while readable and isFolder are false, and the
// result is still ReparsePoint.
TEST(FolderTrust, DecisionTable) {
    struct Case {
        const char* name;
        FolderFacts facts;
        FolderTrust want;
    };
    const Case cases[] = {
        {"protected, as installed", Protected(), FolderTrust::Trusted},
        {"owned by SYSTEM", With(Protected(), [](FolderFacts& f) { f.owner = T::System; }),
         FolderTrust::Trusted},
        {"owned by TrustedInstaller",
         With(Protected(), [](FolderFacts& f) { f.owner = T::TrustedInstaller; }),
         FolderTrust::Trusted},
        {"missing", FolderFacts{}, FolderTrust::Missing},
        {"a junction", With(Protected(), [](FolderFacts& f) { f.reparsePoint = true; }),
         FolderTrust::ReparsePoint},
        {"a junction whose target is unreadable",
         With(FolderFacts{}, [](FolderFacts& f) { f.exists = f.reparsePoint = true; }),
         FolderTrust::ReparsePoint},
        {"a file in its place", With(Protected(), [](FolderFacts& f) { f.isFolder = false; }),
         FolderTrust::NotAFolder},
        {"security unreadable", With(Protected(), [](FolderFacts& f) { f.readable = false; }),
         FolderTrust::Unreadable},
        {"a USB stick as D:", With(Protected(), [](FolderFacts& f) { f.fixedDrive = false; }),
         FolderTrust::NotFixedDrive},
        {"owned by a user", With(Protected(), [](FolderFacts& f) { f.owner = T::Other; }),
         FolderTrust::OtherOwner},
        {"no access list at all", With(Protected(), [](FolderFacts& f) { f.nullDacl = true; }),
         FolderTrust::OthersMayWrite},
        {"users may add files (write data)", OthersGet(0x2), FolderTrust::OthersMayWrite},
        {"users may add folders (append data)", OthersGet(0x4), FolderTrust::OthersMayWrite},
        {"users may write extended attributes", OthersGet(0x10), FolderTrust::OthersMayWrite},
        {"users may delete children", OthersGet(0x40), FolderTrust::OthersMayWrite},
        {"users may write attributes", OthersGet(0x100), FolderTrust::OthersMayWrite},
        {"users may delete it", OthersGet(0x10000), FolderTrust::OthersMayWrite},
        {"users may change its rights", OthersGet(0x40000), FolderTrust::OthersMayWrite},
        {"users may take it over", OthersGet(0x80000), FolderTrust::OthersMayWrite},
        {"users hold GENERIC_WRITE", OthersGet(0x40000000), FolderTrust::OthersMayWrite},
        {"users hold GENERIC_ALL", OthersGet(0x10000000), FolderTrust::OthersMayWrite},
        {"the drive root's rights (Authenticated Users modify)", OthersGet(0x1301BF),
         FolderTrust::OthersMayWrite},
        {"users may read, list and execute", OthersGet(kReadExecute | 0x80 | 0x8),
         FolderTrust::Trusted},
        {"users hold GENERIC_READ and GENERIC_EXECUTE", OthersGet(0x80000000 | 0x20000000),
         FolderTrust::Trusted},
        {"only the three may change it, nobody else has a grant",
         With(Protected(), [](FolderFacts& f) { f.grants.pop_back(); }), FolderTrust::Trusted},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecideFolderTrust(c.facts), c.want) << c.name;
}

TEST(InstallFolder, IsTheRunningLaunchersOwnFolder) {
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\VALMOR", "C:\\VALMOR"},
        {"D:\\VALMOR", "D:\\VALMOR"},
        {"d:\\valmor", "D:\\VALMOR"},
        {"c:\\Valmor", "C:\\VALMOR"},
        {"D:\\VALMOR\\sub", "C:\\VALMOR"},
        {"D:\\VALMOR2", "C:\\VALMOR"},
        {"D:\\VALMO", "C:\\VALMOR"},
        {"E:\\VALMOR", "C:\\VALMOR"},
        {"C:\\Users\\Public\\Downloads", "C:\\VALMOR"},
        {"\\\\?\\D:\\VALMOR", "C:\\VALMOR"},
        {"\\\\server\\share\\VALMOR", "C:\\VALMOR"},
        {"", "C:\\VALMOR"},
    };
    for (const auto& [own, want] : cases)
        EXPECT_EQ(InstallDirFor(own), want) << own;
}

class Folder : public LauncherTest {
protected:
    const std::string kSettingsUrl = WebServer + paths::kSettingsFile;
    // The bytes served as the loader download; the tests compare the loader file on disk against
    // them to see whether it was written.
    const std::string kProgram = std::string("MZ") + std::string(0x3A, '\0') +
                                 std::string("\x40\0\0\0", 4) + std::string("PE\0\0", 4) +
                                 "new loader";
    CDorvexLauncherApp app;

    // A first start's answers: the settings file, a home user's place, no version, a loader.
    void AnswerAFirstStart() {
        // These answers let a first start fetch the settings file and the loader and write both
        // into the install folder.
        fake.AnswerText(kSettingsUrl, SkinSections(100001));
        fake.AnswerText(kPos, "0");
        fake.AnswerText(kVersion, "");
        fake.AnswerText(kLoader, kProgram);
    }
};

// A launcher started from C:\VALMOR on a seat whose drive D: holds a VALMOR folder with a file
// named like the launcher (a data drive, a USB stick): D: plays no part.
TEST_F(Folder, ADriveDFolderWithTheLaunchersNameIsNotUsed) {
    WriteFile("D:\\VALMOR\\DorvexLauncher.exe", "MZ planted");
    fake.ownFolder = "C:\\VALMOR";
    AnswerAFirstStart();
    // InitInstance returns FALSE in each of these starts; the tests judge it by what it wrote and
    // where.
    EXPECT_EQ(app.InitInstance(), FALSE);
    EXPECT_EQ(g_strInstallDir, "C:\\VALMOR");
    EXPECT_EQ(ReadFile(kIni), SkinSections(100001));
    EXPECT_EQ(ReadFile(kLoaderPath), kProgram);
    // D:\VALMOR still holds only the planted file: nothing was written there.
    EXPECT_EQ(FolderEntries("D:\\VALMOR"), std::vector<std::string>{"DorvexLauncher.exe"});
}

TEST_F(Folder, ALauncherOnDriveDUsesItsOwnFolder) {
    fake.ownFolder = "D:\\VALMOR";
    // The launcher's own folder already exists, and the test shows that C:\VALMOR is never created
    // beside it.
    MakeFolder("D:\\VALMOR"); // the launcher's own folder
    AnswerAFirstStart();
    EXPECT_EQ(app.InitInstance(), FALSE);
    EXPECT_EQ(g_strSettingsPath, "D:\\VALMOR\\DorvexManager.ini");
    EXPECT_EQ(ReadFile("D:\\VALMOR\\LauncherLoader.exe"), kProgram);
    EXPECT_FALSE(Exists("C:\\VALMOR"));
}

// Each way a folder can be open to others: one box, nothing fetched, nothing written, and the
// launcher runs on with the settings it can read.
TEST_F(Folder, InAFolderThatIsNotProtectedNothingIsWritten) {
    // One case for each kind of fault: a write grant, an owner who is a user, a junction and a
    // removable drive.
    const std::pair<const char*, FolderFacts> cases[] = {
        {"users may add files", OthersGet(0x2)},
        {"owned by a user", With(Protected(), [](FolderFacts& f) { f.owner = T::Other; })},
        {"a junction", With(Protected(), [](FolderFacts& f) { f.reparsePoint = true; })},
        {"removable", With(Protected(), [](FolderFacts& f) { f.fixedDrive = false; })},
    };
    for (const auto& [name, facts] : cases) {
        FakePlatform fresh(root.string()); // a new process: nothing held yet
        Platform::Set(&fresh);
        std::filesystem::remove_all(root / "c");
        WriteFile(kIni, SkinSections(100001));
        WriteFile(kLoaderPath, "MZ old");
        fresh.fileVersions[kLoaderPath] = {1, 0, 0, 0};
        fresh.folderFacts["C:\\VALMOR"] = facts;
        fresh.AnswerText(kPos, "0");
        fresh.AnswerText(kVersion, "9.9.9.9");
        fresh.AnswerText(kLoader, kProgram);
        CDorvexLauncherDlg dialog;
        fresh.Attach(&dialog);
        EXPECT_EQ(app.InitInstance(), FALSE) << name;
        EXPECT_EQ(fresh.boxes,
                  std::vector<std::string>{std::string(kFolderNotProtectedText) + "|0x30"})
            << name;
        EXPECT_EQ(fresh.Count("RunModal 102"), 1u) << name << ": it runs with what it reads";
        EXPECT_EQ(fresh.Count("OpenUrl " + kVersion), 0u) << name;
        EXPECT_EQ(fresh.Count("OpenUrl " + kLoader), 0u) << name;
        EXPECT_EQ(ReadFile(kLoaderPath), "MZ old") << name;
        // The skin switch keeps the file as it is.
        fresh.window = FakeWindow{};
        fresh.window.exists = fresh.window.visible = true;
        // The dialog is set up by hand after InitInstance so that the skin command can be sent to
        // it.
        fresh.Send(dialog, WM_INITDIALOG);
        fresh.Send(dialog, WM_COMMAND, ID_SKIN_B);
        EXPECT_EQ(ReadFile(kIni), SkinSections(100001)) << name;
        // The refused skin write adds no second box.
        EXPECT_EQ(fresh.boxes.size(), 1u) << name << ": one box per start";
        fresh.Attach(nullptr);
        Platform::Set(&fake);
    }
}

TEST_F(Folder, WithoutASettingsFileARefusedFolderFetchesNothing) {
    // With a refused folder and no settings file, not even the settings are fetched, no dialog
    // runs, and the folder stays empty.
    fake.folderFacts["C:\\VALMOR"] = OthersGet(0x2);
    std::filesystem::create_directories(root / "c" / "VALMOR");
    fake.AnswerText(kSettingsUrl, SkinSections(100001));
    EXPECT_EQ(app.InitInstance(), FALSE);
    EXPECT_EQ(fake.boxes, std::vector<std::string>{std::string(kFolderNotProtectedText) + "|0x30"});
    EXPECT_EQ(fake.requests.size(), 0u);
    EXPECT_EQ(fake.Count("RunModal"), 0u);
    EXPECT_EQ(FolderEntries("C:\\VALMOR"), std::vector<std::string>{});
}

// A folder the launcher makes itself gets the protected rights and is then checked like any
// other, through the handle it holds from then on.
TEST_F(Folder, AMissingFolderIsCreatedProtectedThenChecked) {
    fake.AnswerText(kSettingsUrl, SkinSections(100001));
    // Both requests fail, so what remains to check is the folder handling and the settings file
    // the start writes.
    fake.Unreachable(kPos);
    fake.Unreachable(kVersion);
    app.InitInstance();
    std::vector<std::string> folderCalls;
    for (const std::string& c : fake.calls)
        if (c.rfind("HoldFolder", 0) == 0 || c.rfind("CreateDirectory", 0) == 0)
            folderCalls.push_back(c);
    // The first three calls are: the hold fails on the missing folder, it is created with
    // kInstallDirSddl, and it is held again, so the check runs on that handle.
    ASSERT_GE(folderCalls.size(), 3u);
    EXPECT_EQ(
        std::vector<std::string>(folderCalls.begin(), folderCalls.begin() + 3),
        (std::vector<std::string>{"HoldFolder C:\\VALMOR",
                                  std::string("CreateDirectory C:\\VALMOR ") + kInstallDirSddl,
                                  "HoldFolder C:\\VALMOR"}));
    EXPECT_EQ(ReadFile(kIni), SkinSections(100001));
}

// In a launcher built signed, the right version number is not enough: the installed loader must
// carry the publisher's trusted signature too, or it is replaced like an old one.
TEST_F(Folder, AnInstalledLoaderCountsAsCurrentOnlyWithThePublishersSignature) {
    using S = SignatureInfo::Status;
    // The three signatures differ from one another only in status or in publisher.
    const SignatureInfo ours{S::Trusted, "Dorvex", "DorvexLauncher"};
    const SignatureInfo stranger{S::Trusted, "Someone Else", "DorvexLauncher"};
    const SignatureInfo refused{S::Refused, "Dorvex", "DorvexLauncher"};
    const std::string kPlanted = "MZ planted, version 1.0.0.1";
    struct Case {
        const char* name;
        bool builtSigned;
        SignatureInfo own, installed;
        bool replaced;
    };
    const Case cases[] = {
        {"signed build, our loader", true, ours, ours, false},
        {"signed build, unsigned loader", true, ours, SignatureInfo{}, true},
        {"signed build, a stranger's loader", true, ours, stranger, true},
        {"signed build, our loader with a changed byte", true, ours, refused, true},
        {"developer's build, unsigned loader", false, SignatureInfo{}, SignatureInfo{}, false},
    };
    for (const Case& c : cases) {
        fake.builtSigned = c.builtSigned;
        fake.ownSignature = c.own;
        // Signatures are looked up by file content; the download kProgram always carries ours, so
        // a replacement passes its own check.
        fake.signaturesByContent = {{kProgram, ours}};
        // The unsigned case gives the planted file no entry at all.
        if (c.installed != SignatureInfo{})
            fake.signaturesByContent[kPlanted] = c.installed;
        WriteFile(kLoaderPath, kPlanted);
        fake.fileVersions[kLoaderPath] = {1, 0, 0, 1};
        fake.AnswerText(kVersion, "1.0.0.1");
        fake.AnswerText(kLoader, kProgram);
        fake.boxes.clear();
        // TRUE and no box whether or not the loader was replaced.
        EXPECT_EQ(dlg.CheckLoaderUpdate(kLoader, kLoaderFileName), TRUE) << c.name;
        // A signed build replaces any loader that is not trusted and ours; a developer's build
        // keeps an unsigned one.
        EXPECT_EQ(ReadFile(kLoaderPath), c.replaced ? kProgram : kPlanted) << c.name;
        EXPECT_TRUE(fake.boxes.empty()) << c.name;
    }
}

} // namespace
} // namespace dorvex::test
