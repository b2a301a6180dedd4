// What the installer decides about the install folder, the drive, the files it carries over
// and the objects it shares with other programs. It runs elevated (often as SYSTEM) and writes
// programs that run elevated (the launcher, the uninstaller), on machines where a standard user
// may have prepared anything beforehand. The decisions are pure functions of what the helper
// read through handles, so that the unit tests can hold every case Windows can produce.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace dorvex::setup {

// What the installer finds at the install folder's path, read through one handle opened
// without following a link.
struct FolderFacts {
    bool exists = false;
    bool isDirectory = false;
    bool isReparsePoint = false;  // a junction, symbolic link or mount point
    bool volumeKeepsAcls = false; // FILE_PERSISTENT_ACLS: NTFS and ReFS, not FAT or exFAT
};

enum class FolderAction {
    Create,             // none yet: a new folder is built and renamed into place
    Replace,            // one exists: a new folder is built, and the old one is moved aside
    RefuseReparsePoint, // it leads elsewhere: writing through it writes where a user chose
    RefuseNoAcls,       // any user may change anything on that volume
    RefuseNotAFolder,   // a file stands in its place
};

constexpr FolderAction DecideInstallFolder(const FolderFacts& f) {
    if (!f.exists)
        return f.volumeKeepsAcls ? FolderAction::Create : FolderAction::RefuseNoAcls;
    // NB: a link is refused before anything else is looked at: its target's facts are not
    // the folder's.
    if (f.isReparsePoint)
        return FolderAction::RefuseReparsePoint;
    if (!f.isDirectory)
        return FolderAction::RefuseNotAFolder;
    if (!f.volumeKeepsAcls)
        return FolderAction::RefuseNoAcls;
    return FolderAction::Replace;
}

// ---- Which drive ---------------------------------------------------------------------------
// D:\VALMOR chooses drive D: only where it is an install an installer made. A folder anyone
// may create (the root of a data drive lets every user make folders) must not steer an
// elevated install, and a folder on a drive a user can take out and change elsewhere, or under
// a parent that lets users rename it away, is no place for an elevated program.
struct DriveDFacts {
    bool exists = false;
    bool isDirectory = false;
    bool isReparsePoint = false;
    bool ownerIsAdmins = false;    // owner BUILTIN\Administrators (or SYSTEM)
    bool daclIsInstallers = false; // protected, and only the install folder's own entries
    bool fixedDrive = false;       // GetDriveType: DRIVE_FIXED
    bool parentOnlyAdmins = false; // ParentOnlyAdminsMayChange below
};

enum class DriveChoice {
    DriveC,          // no installer-made D:\VALMOR: C:\VALMOR
    DriveD,          // an earlier install on D:, on a fixed drive under a safe parent
    RefuseRemovable, // an earlier install on a removable (or network, or unknown) drive
    RefuseParent,    // an earlier install whose parent lets others rename or re-right it
};

constexpr DriveChoice ChooseDrive(const DriveDFacts& d) {
    const bool installerMade =
        d.exists && d.isDirectory && !d.isReparsePoint && d.ownerIsAdmins && d.daclIsInstallers;
    if (!installerMade)
        return DriveChoice::DriveC;
    if (!d.fixedDrive)
        return DriveChoice::RefuseRemovable;
    if (!d.parentOnlyAdmins)
        return DriveChoice::RefuseParent;
    return DriveChoice::DriveD;
}

// One entry of a parent folder's access list, as the helper reads it.
struct AceFacts {
    bool allow = true;        // an access-allowed entry (deny entries take nothing away here)
    bool inheritOnly = false; // applies to children only, not to the folder itself
    bool trusted = false;     // SYSTEM, Administrators or TrustedInstaller
    std::uint32_t mask = 0;
};

// Rights on a folder that let their holder take an entry out of it or change the folder's own
// rights: delete a child, change the access list, take ownership, or everything.
inline constexpr std::uint32_t kDeleteChild = 0x40;
inline constexpr std::uint32_t kWriteDac = 0x40000;
inline constexpr std::uint32_t kWriteOwner = 0x80000;
inline constexpr std::uint32_t kGenericAll = 0x10000000;
inline constexpr std::uint32_t kParentDangerous =
    kDeleteChild | kWriteDac | kWriteOwner | kGenericAll;

// Whether only administrators may delete the parent's entries or change its rights. NB: an
// owner that is not trusted may always change the rights, whatever the list says; a missing
// list (null DACL) grants everything to everyone.
template <class Aces>
constexpr bool ParentOnlyAdminsMayChange(bool ownerTrusted, bool hasDacl, const Aces& aces) {
    if (!ownerTrusted || !hasDacl)
        return false;
    for (const AceFacts& a : aces)
        if (a.allow && !a.inheritOnly && !a.trusted && (a.mask & kParentDangerous))
            return false;
    return true;
}

// ---- What is carried over ------------------------------------------------------------------
// Only two files keep their contents across an install, as copies written by this run: the
// settings file and a loader that carries the publisher's trusted signature. Everything else in
// the old folder stays in it, and the old folder is moved aside whole.
inline constexpr std::wstring_view kSettingsName = L"DorvexManager.ini";
inline constexpr std::wstring_view kLoaderName = L"LauncherLoader.exe";
inline constexpr std::uint64_t kMaxCarriedBytes = 64u << 20;

struct EntryFacts {
    bool isSettings = false; // named DorvexManager.ini (without case)
    bool isLoader = false;   // named LauncherLoader.exe (without case)
    bool isDirectory = false;
    bool isReparsePoint = false;
    std::uint32_t links = 1; // hard links to the same file
    std::uint64_t size = 0;
    bool loaderTrusted = false; // the launcher's own signature decision (DecideLoaderTrust)
};

enum class CarryAction {
    Copy,       // its contents become a new file in the new folder
    LeaveAside, // stays in the old folder, which is moved aside
};

constexpr CarryAction DecideCarry(const EntryFacts& e) {
    // NB: a file with another name elsewhere (a hard link) or a link could be someone's way to
    // have an administrator copy a file they cannot read into a folder they can.
    if (e.isDirectory || e.isReparsePoint || e.links != 1 || e.size > kMaxCarriedBytes)
        return CarryAction::LeaveAside;
    if (e.isSettings)
        return CarryAction::Copy;
    if (e.isLoader && e.loaderTrusted)
        return CarryAction::Copy;
    return CarryAction::LeaveAside;
}

// ---- Moving the old folder aside -----------------------------------------------------------
// The folder the old install goes into, and the one the uninstaller's own program waits in for
// the next restart: SYSTEM and Administrators only, nothing inherited, not even Users' reading.
inline constexpr const char* kAsideSddl = "D:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";

// The old folder cannot be renamed while a program holds it (or a file in it) open without
// sharing deletion. Windows renames folders at no restart (MOVEFILE_DELAY_UNTIL_REBOOT moves
// files only), so the install refuses rather than taking the folder over in place.
enum class SwapOutcome {
    Done,
    RetryRace,   // something appeared at the folder's name between the two renames
    RefuseInUse, // held open: 1603, with the programs that hold it named in the log
    Failed,
};

constexpr SwapOutcome DecideSwap(std::uint32_t moveOldError, std::uint32_t moveNewError) {
    constexpr std::uint32_t kAccessDenied = 5, kSharingViolation = 32, kAlreadyExists = 183,
                            kFileExists = 80;
    if (moveOldError == kAccessDenied || moveOldError == kSharingViolation)
        return SwapOutcome::RefuseInUse;
    if (moveOldError != 0)
        return SwapOutcome::Failed;
    if (moveNewError == kAlreadyExists || moveNewError == kFileExists ||
        moveNewError == kAccessDenied)
        return SwapOutcome::RetryRace;
    return moveNewError == 0 ? SwapOutcome::Done : SwapOutcome::Failed;
}

// ---- The setup mutex -----------------------------------------------------------------------
// Any user may create a named object in the global namespace, so an existing setup mutex is an
// install in progress only when an administrator or SYSTEM made it; any other is squatted, and
// ignored (said in the log). The installer's own is made with rights only they have.
inline constexpr const char* kSetupMutexSddl = "O:BAD:P(A;;GA;;;SY)(A;;GA;;;BA)";

enum class MutexOwner { None, AdminsOrSystem, Other, Unreadable };
enum class MutexAction { Proceed, InstallRunning, Squatted };

constexpr MutexAction DecideMutex(bool alreadyExisted, bool accessDenied, MutexOwner owner) {
    // NB: ours grants Administrators and SYSTEM, so one we may not even open is not ours.
    if (accessDenied)
        return MutexAction::Squatted;
    if (!alreadyExisted)
        return MutexAction::Proceed;
    return owner == MutexOwner::AdminsOrSystem ? MutexAction::InstallRunning
                                               : MutexAction::Squatted;
}

// ---- The logon task ------------------------------------------------------------------------
// The task runs the installed launcher elevated at every administrator's logon: only
// Administrators and SYSTEM may read, run or change its definition.
inline constexpr const char* kLogonTaskSddl = "O:BAD:P(A;;FA;;;SY)(A;;FA;;;BA)";

// The task's definition for schtasks /XML: a logon trigger for the Users group at their highest
// rights, one launcher at a time, and the security descriptor above.
inline std::wstring LogonTaskXml(const std::wstring& program) {
    std::wstring sddl;
    for (const char* c = kLogonTaskSddl; *c; ++c)
        sddl += wchar_t(*c);
    return L"\xFEFF<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n"
           L"<Task version=\"1.2\" "
           L"xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">\r\n"
           L"  <RegistrationInfo><Description>Starts DorvexLauncher at logon.</Description>"
           L"<SecurityDescriptor>" +
           sddl +
           L"</SecurityDescriptor></RegistrationInfo>\r\n"
           L"  <Triggers><LogonTrigger><Enabled>true</Enabled></LogonTrigger></Triggers>\r\n"
           L"  <Principals><Principal id=\"Users\"><GroupId>S-1-5-32-545</GroupId>"
           L"<RunLevel>HighestAvailable</RunLevel></Principal></Principals>\r\n"
           L"  <Settings><MultipleInstancesPolicy>IgnoreNew</MultipleInstancesPolicy>"
           L"<DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries>"
           L"<StopIfGoingOnBatteries>false</StopIfGoingOnBatteries>"
           L"<ExecutionTimeLimit>PT0S</ExecutionTimeLimit><Enabled>true</Enabled></Settings>\r\n"
           L"  <Actions Context=\"Users\"><Exec><Command>" +
           program + L"</Command></Exec></Actions>\r\n</Task>\r\n";
}

// ---- The log -------------------------------------------------------------------------------
// /LOG= names a file the elevated installer appends to. It is opened without following a
// link, and a file with another name elsewhere is refused: the run logs to the default place.
struct LogFileFacts {
    bool opened = false;
    bool isReparsePoint = false;
    bool isDirectory = false;
    std::uint32_t links = 1;
};

constexpr bool LogFileUsable(const LogFileFacts& f) {
    return f.opened && !f.isReparsePoint && !f.isDirectory && f.links == 1;
}

// The helper's exit codes, one per outcome; the installer maps each to its message.
enum HelperExit {
    kHelperDone = 0,
    kHelperUsage = 1,
    kHelperReparsePoint = 10,
    kHelperNoAcls = 11,
    kHelperNotAFolder = 12,
    kHelperFailed = 13, // the system refused a step; the reason is in the log
    kHelperInUse = 14,  // the old folder is held open; the programs are in the log
    // The previous folder was moved aside and cannot go back: the name is someone else's now,
    // so nothing elevated may keep pointing at it (the installer removes its task and entries).
    kHelperFolderLost = 15,
    kHelperDriveC = 20,
    kHelperDriveD = 21,
    kHelperRefuseRemovable = 22,
    kHelperRefuseParent = 23,
};

constexpr int ExitFor(FolderAction a) {
    switch (a) {
    case FolderAction::RefuseReparsePoint:
        return kHelperReparsePoint;
    case FolderAction::RefuseNoAcls:
        return kHelperNoAcls;
    case FolderAction::RefuseNotAFolder:
        return kHelperNotAFolder;
    default:
        return kHelperDone;
    }
}

constexpr int ExitFor(DriveChoice c) {
    switch (c) {
    case DriveChoice::DriveD:
        return kHelperDriveD;
    case DriveChoice::RefuseRemovable:
        return kHelperRefuseRemovable;
    case DriveChoice::RefuseParent:
        return kHelperRefuseParent;
    default:
        return kHelperDriveC;
    }
}

} // namespace dorvex::setup
