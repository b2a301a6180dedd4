// Whether the elevated launcher may write in a folder. Any standard user on the seat is the
// attacker: a folder they can change (add a file, replace the loader, point the name elsewhere)
// is one the launcher must not write in, or it writes for them as administrator.
#pragma once

#include <string>

#include "platform/platform.h"

namespace dorvex {

enum class FolderTrust {
    Trusted,        // only Administrators, SYSTEM and TrustedInstaller may change it
    Missing,        // it does not exist (it may be created, with the protected rights)
    NotAFolder,     // a file stands in its place
    Unreadable,     // its attributes, owner or access list could not be read
    ReparsePoint,   // a junction, symbolic link or mount point: it leads elsewhere
    NotFixedDrive,  // a USB stick, a network share, a CD: not the seat's own disk
    OtherOwner,     // its owner may rewrite its access list at will
    OthersMayWrite, // someone else may add, change, delete or re-secure what is in it
};

// Rights that let their holder change a folder or what it holds: write data / add file,
// append data / add subfolder, write extended attributes, delete child, write attributes,
// DELETE, WRITE_DAC, WRITE_OWNER, and the generic rights that include them.
inline constexpr DWORD kFolderWriteRights = 0x2 | 0x4 | 0x10 | 0x40 | 0x100 | 0x10000 | 0x40000 |
                                            0x80000 | 0x40000000 /* GENERIC_WRITE */ |
                                            0x10000000 /* GENERIC_ALL */;

// The decision, from what the platform reported alone.
FolderTrust DecideFolderTrust(const FolderFacts& facts);

// Holds `folder` (Platform::HoldFolder) and decides. The first call of a process opens and
// checks it; later calls repeat that first finding.
FolderTrust CheckFolder(const std::string& folder);

// The folder part of a path: everything before its last backslash.
std::string FolderOf(const std::string& path);

} // namespace dorvex
