// What the installer does with the install folder before it writes a file into it. It runs
// elevated and writes programs that run elevated (the launcher, the uninstaller), so the folder
// must be one that only administrators can change, whoever made it and whenever.
#pragma once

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
    Create,             // none yet: create it with the protected rights
    Protect,            // one exists: take it over (owner, protected rights, contents reset)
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
    return FolderAction::Protect;
}

// The helper's exit codes, one per outcome; the installer maps each to its message.
enum HelperExit {
    kHelperDone = 0,
    kHelperUsage = 1,
    kHelperReparsePoint = 10,
    kHelperNoAcls = 11,
    kHelperNotAFolder = 12,
    kHelperFailed = 13, // the system refused a step; the reason is on standard output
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

} // namespace dorvex::setup
