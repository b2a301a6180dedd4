// What the installer decides about the install folder, the drive, what it carries over, the
// objects it shares with other programs, and what it runs: the decisions that need Windows to
// happen, as tables.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "install_folder.h"

namespace dorvex::setup {
namespace {

// Tests the installer's decision functions as tables, each row holding hand-written facts and the
// action expected for them. ExitFor maps each decision to the helper's exit code, so the action
// and the code are checked together row by row. A small SDDL reader checks the rights in
// kLogonTaskSddl, kSetupMutexSddl and kAsideSddl, and the XML from LogonTaskXml is checked to
// embed them. Finally, the built installer script named by DORVEX_INSTALLER_SCRIPT is scanned for
// lines that would run or load anything from outside the installer's own work folder.
TEST(InstallFolder, DecisionTable) {
    using A = FolderAction;
    struct Case {
        const char* name;
        FolderFacts facts; // exists, isDirectory, isReparsePoint, volumeKeepsAcls
        FolderAction want;
        int exitCode;
    };
    // A reparse point is refused whatever else holds, even a file or a link on a volume without
    // ACLs. Otherwise, a volume without ACLs refuses, a file in the folder's place refuses as not
    // a folder, an existing folder is replaced and a missing one is created.
    const Case cases[] = {
        {"none yet, NTFS", {false, false, false, true}, A::Create, kHelperDone},
        {"none yet, FAT", {false, false, false, false}, A::RefuseNoAcls, kHelperNoAcls},
        {"an earlier version's folder, or a user's",
         {true, true, false, true},
         A::Replace,
         kHelperDone},
        {"a junction to another folder",
         {true, true, true, true},
         A::RefuseReparsePoint,
         kHelperReparsePoint},
        {"a symbolic link to a file",
         {true, false, true, true},
         A::RefuseReparsePoint,
         kHelperReparsePoint},
        {"a junction on FAT is still a link",
         {true, true, true, false},
         A::RefuseReparsePoint,
         kHelperReparsePoint},
        {"a folder on exFAT", {true, true, false, false}, A::RefuseNoAcls, kHelperNoAcls},
        {"a file in its place", {true, false, false, true}, A::RefuseNotAFolder, kHelperNotAFolder},
    };
    // The decision is taken twice, once directly and once through ExitFor, so each row checks both
    // the action and the exit code it maps to.
    for (const Case& c : cases) {
        EXPECT_EQ(DecideInstallFolder(c.facts), c.want) << c.name;
        EXPECT_EQ(ExitFor(DecideInstallFolder(c.facts)), c.exitCode) << c.name;
    }
}

// A folder anyone can make on a data drive does not choose the drive.
TEST(InstallFolder, WhichDrive) {
    using C = DriveChoice;
    struct Case {
        const char* name;
        DriveDFacts d; // exists, dir, reparse, ownerAdmins, installersDacl, fixed, parentSafe
        DriveChoice want;
        int exitCode;
    };
    // D: is chosen only when every fact holds. A folder that fails ownership, its access list,
    // being a directory or not being a reparse point counts as not the installer's and yields C:,
    // even on a removable drive. Only a folder that passes those checks is refused for a removable
    // drive or a parent users may change.
    const Case cases[] = {
        {"no D:\\VALMOR", {}, C::DriveC, kHelperDriveC},
        {"an earlier install",
         {true, true, false, true, true, true, true},
         C::DriveD,
         kHelperDriveD},
        {"a user's folder with a DorvexLauncher.exe (owner the user)",
         {true, true, false, false, false, true, true},
         C::DriveC,
         kHelperDriveC},
        {"a user's folder given to Administrators, but with the user's rights",
         {true, true, false, true, false, true, true},
         C::DriveC,
         kHelperDriveC},
        {"the right rights, but a user owns it (and may change them)",
         {true, true, false, false, true, true, true},
         C::DriveC,
         kHelperDriveC},
        {"a junction", {true, true, true, true, true, true, true}, C::DriveC, kHelperDriveC},
        {"a file named VALMOR",
         {true, false, false, true, true, true, true},
         C::DriveC,
         kHelperDriveC},
        {"an earlier install on a removable drive",
         {true, true, false, true, true, false, true},
         C::RefuseRemovable,
         kHelperRefuseRemovable},
        {"an earlier install under a parent users may change",
         {true, true, false, true, true, true, false},
         C::RefuseParent,
         kHelperRefuseParent},
        {"a user's folder on a removable drive: C:, not a refusal",
         {true, true, false, false, false, false, false},
         C::DriveC,
         kHelperDriveC},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChooseDrive(c.d), c.want) << c.name;
        EXPECT_EQ(ExitFor(ChooseDrive(c.d)), c.exitCode) << c.name;
    }
}

// D:\ as Windows makes it: Administrators and SYSTEM full control, Users read, Authenticated
// Users "create folders" here and "modify" below only, CREATOR OWNER below only.
TEST(InstallFolder, ParentRights) {
    // By the rows below, each AceFacts reads as allow or deny, applies-below-only, whether the
    // trustee is one of the trusted accounts, and the access mask the names describe.
    const AceFacts admins{true, false, true, 0x1f01ff};
    const AceFacts system{true, false, true, 0x1f01ff};
    const AceFacts usersRead{true, false, false, 0x1200a9};
    const AceFacts authCreateFolders{true, false, false, 0x100004 | 0x1200a9};
    const AceFacts authModifyBelow{true, true, false, 0x1301bf};
    const AceFacts creatorOwnerBelow{true, true, true, 0x10000000};
    const std::vector<AceFacts> fresh = {
        admins, system, usersRead, authCreateFolders, authModifyBelow, creatorOwnerBelow};
    struct Case {
        const char* name;
        bool ownerTrusted, hasDacl;
        std::vector<AceFacts> aces;
        bool want;
    };
    // The result is false when the owner is untrusted or there is no DACL. It is also false when
    // an allow entry for an untrusted trustee applies to the folder itself and grants full
    // control, delete, change of rights, take ownership or GENERIC_ALL. Entries that apply only
    // below, deny entries, and Authenticated Users' create-folders right do not make it false.
    const Case cases[] = {
        {"a data drive as Windows formats it", true, true, fresh, true},
        {"owned by a user (who may change its rights)", false, true, fresh, false},
        {"no access list at all (everyone everything)", true, false, {}, false},
        {"Everyone full control", true, true, {admins, {true, false, false, 0x1f01ff}}, false},
        {"Users may delete entries",
         true,
         true,
         {admins, {true, false, false, 0x1200a9 | 0x40}},
         false},
        {"Users may change the rights", true, true, {admins, {true, false, false, 0x40000}}, false},
        {"Users may take ownership", true, true, {admins, {true, false, false, 0x80000}}, false},
        {"Users GENERIC_ALL", true, true, {admins, {true, false, false, 0x10000000}}, false},
        {"Users full control below only",
         true,
         true,
         {admins, {true, true, false, 0x1f01ff}},
         true},
        {"a deny entry takes nothing away to fear",
         true,
         true,
         {admins, {false, false, false, 0x1f01ff}},
         true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParentOnlyAdminsMayChange(c.ownerTrusted, c.hasDacl, c.aces), c.want) << c.name;
}

TEST(InstallFolder, WhatIsCarriedOver) {
    using A = CarryAction;
    struct Case {
        const char* name;
        EntryFacts e; // settings, loader, dir, reparse, links, size, loaderTrusted
        CarryAction want;
    };
    // Only the settings file and the loader are ever copied, and only as a plain file: one link,
    // no reparse point, not a folder. The settings file must also be at most kMaxCarriedBytes, and
    // the loader must be trusted. A trusted flag on any other file changes nothing.
    const Case cases[] = {
        {"the settings file", {true, false, false, false, 1, 4000, false}, A::Copy},
        {"the settings file as a hard link to a file elsewhere",
         {true, false, false, false, 2, 4000, false},
         A::LeaveAside},
        {"the settings file as a symbolic link",
         {true, false, false, true, 1, 0, false},
         A::LeaveAside},
        {"a folder named like the settings file",
         {true, false, true, false, 1, 0, false},
         A::LeaveAside},
        {"a huge settings file",
         {true, false, false, false, 1, kMaxCarriedBytes + 1, false},
         A::LeaveAside},
        {"the publisher's loader", {false, true, false, false, 1, 200000, true}, A::Copy},
        {"a loader someone else signed, or nobody",
         {false, true, false, false, 1, 200000, false},
         A::LeaveAside},
        {"the publisher's loader, hard-linked",
         {false, true, false, false, 3, 200000, true},
         A::LeaveAside},
        {"any other file", {false, false, false, false, 1, 10, false}, A::LeaveAside},
        {"any other file, even trusted", {false, false, false, false, 1, 10, true}, A::LeaveAside},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecideCarry(c.e), c.want) << c.name;
}

// A handle held on the old folder: moved aside it cannot be, and it is never taken over.
TEST(InstallFolder, SwapWithHandlesHeld) {
    using S = SwapOutcome;
    struct Case {
        const char* name;
        std::uint32_t moveOld, moveNew;
        SwapOutcome want;
    };
    // The outcome follows the two rename error codes. Both zero means Done. The codes of the
    // held-open rows on the first rename refuse as in use. The codes of the made-between rows on
    // the second rename ask for a retry. Any other nonzero code fails.
    const Case cases[] = {
        {"both renames succeed", 0, 0, S::Done},
        {"the old folder held open without delete sharing", 32, 0, S::RefuseInUse},
        {"a file inside held open, or a window in it", 5, 0, S::RefuseInUse},
        {"a folder made at the name between the renames", 0, 183, S::RetryRace},
        {"a file made at the name between the renames", 0, 80, S::RetryRace},
        {"the old one on another disk, somehow", 17, 0, S::Failed},
        {"the new one cannot be renamed", 0, 2, S::Failed},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecideSwap(c.moveOld, c.moveNew), c.want) << c.name;
}

TEST(InstallFolder, SetupMutex) {
    using M = MutexAction;
    using O = MutexOwner;
    struct Case {
        const char* name;
        bool existed, denied;
        MutexOwner owner;
        MutexAction want;
    };
    // InstallRunning needs an existing mutex owned by Administrators or SYSTEM. An existing mutex
    // with any other owner, or one whose owner cannot be read, counts as squatted whether or not
    // access was denied.
    const Case cases[] = {
        {"nobody has it", false, false, O::None, M::Proceed},
        {"an installer run by an administrator", true, false, O::AdminsOrSystem, M::InstallRunning},
        {"a user made it first", true, false, O::Other, M::Squatted},
        {"a user made it, with rights that keep us out", true, true, O::Unreadable, M::Squatted},
        {"its owner cannot be read", true, false, O::Unreadable, M::Squatted},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecideMutex(c.existed, c.denied, c.owner), c.want) << c.name;
}

TEST(InstallFolder, LogFile) {
    struct Case {
        const char* name;
        LogFileFacts f; // opened, reparse, dir, links
        bool want;
    };
    // A log file is usable only when it opened, is not a reparse point or a folder, and has
    // exactly one link.
    const Case cases[] = {
        {"a new or plain file", {true, false, false, 1}, true},
        {"a hard link to another file", {true, false, false, 2}, false},
        {"a symbolic link", {true, true, false, 1}, false},
        {"a folder", {true, false, true, 1}, false},
        {"cannot be opened", {false, false, false, 1}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LogFileUsable(c.f), c.want) << c.name;
}

// Every entry of an SDDL text: (owner, protected, [(type, rights, sid)]).
struct Sddl {
    std::string owner;
    bool isProtected = false;
    // Each entry keeps the type, rights and SID; the flags field is matched but not stored.
    std::vector<std::vector<std::string>> aces;
};

// The whole text must match: a two-letter owner, the DACL flag letters, then entries in
// parentheses. On no match, an empty Sddl is returned (no owner, no entries), so the callers'
// owner and non-empty checks fail. Each entry must have the form type;flags;rights;;;SID with
// empty object fields and a two-letter SID, so "(A;;FA;;;BA)" yields {"A", "FA", "BA"}. Entries of
// any other form are skipped by the iterator.
Sddl ParseSddl(const std::string& text) {
    Sddl s;
    const std::smatch m = [&] {
        std::smatch r;
        std::regex_match(text, r, std::regex(R"(O:([A-Z]{2})D:([A-Z]*)((\([^)]*\))*))"));
        return r;
    }();
    if (m.empty())
        return s;
    s.owner = m[1];
    // A 'P' anywhere among the DACL flags counts as protected, so "PAI" does too.
    s.isProtected = std::string(m[2]).find('P') != std::string::npos;
    const std::string aces = m[3];
    const std::regex ace(R"(\(([A-Z]+);([A-Z]*);([A-Z0-9x]+);;;([A-Z]{2})\))");
    for (std::sregex_iterator i(aces.begin(), aces.end(), ace), end; i != end; ++i)
        s.aces.push_back({(*i)[1], (*i)[3], (*i)[4]});
    return s;
}

// The logon task runs the launcher elevated: only Administrators and SYSTEM may see, run or
// change it.
TEST(InstallFolder, LogonTaskSecurity) {
    // Both descriptors must be owned by BA, protected from inheritance, and made only of allow
    // entries for SY or BA. The non-empty ASSERT keeps an empty list from passing the loop with
    // nothing checked.
    for (const char* text : {kLogonTaskSddl, kSetupMutexSddl}) {
        const Sddl s = ParseSddl(text);
        EXPECT_EQ(s.owner, "BA") << text;
        EXPECT_TRUE(s.isProtected) << text;
        ASSERT_FALSE(s.aces.empty()) << text;
        for (const auto& a : s.aces) {
            EXPECT_EQ(a[0], "A") << text;
            EXPECT_TRUE(a[2] == "SY" || a[2] == "BA") << text << " grants " << a[2];
        }
    }
    // The folders beside the install folder that only administrators may reach.
    const Sddl aside = ParseSddl(std::string("O:BA") + kAsideSddl);
    EXPECT_TRUE(aside.isProtected);
    ASSERT_FALSE(aside.aces.empty());
    for (const auto& a : aside.aces)
        EXPECT_TRUE(a[2] == "SY" || a[2] == "BA") << kAsideSddl << " grants " << a[2];
    const std::wstring xml = LogonTaskXml(L"C:\\VALMOR\\DorvexLauncher.exe");
    // Widens the SDDL one char to one wchar_t, which keeps the text because the descriptor parsed
    // above is made of ASCII letters, digits and punctuation.
    const std::wstring sddl(kLogonTaskSddl, kLogonTaskSddl + std::string(kLogonTaskSddl).size());
    const size_t info = xml.find(L"<RegistrationInfo>"), end = xml.find(L"</RegistrationInfo>");
    // The descriptor must appear verbatim as the SecurityDescriptor element, between the
    // RegistrationInfo tags.
    const size_t sd = xml.find(L"<SecurityDescriptor>" + sddl + L"</SecurityDescriptor>");
    ASSERT_NE(sd, std::wstring::npos);
    EXPECT_LT(info, sd);
    EXPECT_LT(sd, end);
    EXPECT_NE(xml.find(L"<Command>C:\\VALMOR\\DorvexLauncher.exe</Command>"), std::wstring::npos);
    EXPECT_NE(xml.find(L"<MultipleInstancesPolicy>IgnoreNew</MultipleInstancesPolicy>"),
              std::wstring::npos);
}

// Reads the built script and trims leading spaces, tabs and byte-order-mark bytes, skipping blank
// lines and ';' comment lines. A script that cannot be opened yields no lines, which the
// line-count ASSERT in the test catches.
std::vector<std::string> ScriptLines() {
    std::ifstream in(DORVEX_INSTALLER_SCRIPT);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        // find_first_not_of treats the string as a set, so any mix of these bytes is skipped, not
        // only a whole byte order mark.
        const size_t start = line.find_first_not_of(" \t\xEF\xBB\xBF");
        if (start == std::string::npos || line[start] == ';')
            continue;
        lines.push_back(line.substr(start));
    }
    return lines;
}

// Nothing the installer runs or loads comes from a folder a user can write: the rules, checked
// on the script that is built.
TEST(InstallFolder, NothingRunFromTemp) {
    const std::vector<std::string> lines = ScriptLines();
    ASSERT_GT(lines.size(), 100u) << DORVEX_INSTALLER_SCRIPT;
    const std::string all = [&] {
        std::string s;
        for (const auto& l : lines)
            s += l + "\n";
        return s;
    }();
    // The plug-in folder is the installer's own, under Program Files, set before any plug-in,
    // File or program runs: .onInit calls MakeWorkFolder first.
    const size_t onInit = all.find("Function .onInit\n");
    ASSERT_NE(onInit, std::string::npos);
    // Compares 44 characters from .onInit: "Function .onInit\n" is 17, "Call MakeWorkFolder\n" is
    // 20 and "Call Ch" is 7. So MakeWorkFolder must be the first call, and the next call's name
    // must start with "Ch".
    EXPECT_EQ(all.compare(onInit, 44, "Function .onInit\nCall MakeWorkFolder\nCall Ch"), 0);
    EXPECT_NE(all.find("GetTempFileName $WORK \"$PROGRAMFILES\"\n"), std::string::npos);
    EXPECT_NE(all.find("UnsafeStrCpy $PLUGINSDIR $WORK\n"), std::string::npos);
    const size_t make = all.find("Function MakeWorkFolder\n");
    const size_t set = all.find("UnsafeStrCpy $PLUGINSDIR $WORK\n");
    ASSERT_NE(make, std::string::npos);
    ASSERT_NE(set, std::string::npos);
    // The text from MakeWorkFolder up to the line that sets $PLUGINSDIR may hold no "::", since a
    // plug-in call there would run before its folder is set.
    EXPECT_LT(make, set);
    EXPECT_EQ(all.substr(make, set - make).find("::"), std::string::npos)
        << "a plug-in before its folder is set";
    struct Rule {
        const char* what;
        std::regex bad;
    };
    // Every rule is searched on every trimmed line, and the rules anchored with ^ look at the
    // command that opens the line. File is allowed only with "/oname=$PLUGINSDIR\. Exec, ExecWait
    // and ExecShell are allowed only on ${HELPER_EXE} or a quoted $SYSDIR path.
    const Rule rules[] = {
        {"a path under %TEMP%", std::regex(R"(\$TEMP)", std::regex::icase)},
        {"NSIS's own plug-in folder", std::regex(R"(^InitPluginsDir)")},
        {"an uninstaller NSIS writes (it copies itself into %TEMP% to run)",
         std::regex(R"(^WriteUninstaller)")},
        {"a file extracted elsewhere than the installer's folder",
         std::regex(R"(^File (?!"/oname=\$PLUGINSDIR\\))")},
        {"a program run from elsewhere than the installer's folder or the system's",
         std::regex(R"(^Exec(Wait|Shell)? '(?!\$\{HELPER_EXE\}|"\$SYSDIR\\))")},
        {"nsExec (a plug-in where ExecWait does)", std::regex(R"(nsExec::)")},
    };
    for (const std::string& line : lines)
        for (const Rule& r : rules)
            EXPECT_FALSE(std::regex_search(line, r.bad)) << r.what << ": " << line;
    // The mutex the script makes has the rights the helper's decision expects.
    EXPECT_NE(all.find(std::string("!define MUTEX_SDDL \"") + kSetupMutexSddl + "\"\n"),
              std::string::npos);
}

} // namespace
} // namespace dorvex::setup
