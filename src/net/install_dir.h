// Where the launcher is installed, and whether it may write there. Start-up decides the folder
// for the settings file, and the loader check decides it again for itself the same way, so the
// decision lives below both.
#pragma once

#include "platform/folder_trust.h"
#include "platform/framework.h"

namespace dorvex {

inline constexpr const char* kInstallDirC = "C:\\VALMOR";
inline constexpr const char* kInstallDirD = "D:\\VALMOR";
inline constexpr const char* kSettingsFileName = "DorvexManager.ini";

// The install folder's security, as Program Files has it: SYSTEM and Administrators have full
// control, Users may read and execute, and everything created inside inherits that. Protected
// (P): nothing comes from the drive root, whose ACL lets Authenticated Users modify files in a
// new subfolder, and so replace the elevated launcher or the loader others run. Only a folder
// the launcher creates gets it; an existing folder is left as it is, and written in only when
// its own rights are as safe (platform/folder_trust.h).
inline constexpr const char* kInstallDirSddl =
    "D:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";

// The install folder of a launcher whose own file lies in `ownFolder`: that folder when it is
// "C:\VALMOR" or "D:\VALMOR" (compared whole, case aside), else "C:\VALMOR". NB: never decided
// by looking for a file on drive D:: any user may make "D:\VALMOR\DorvexLauncher.exe" on a data
// drive or a USB stick, and the elevated launcher would then keep its files there.
CString InstallDirFor(const std::string& ownFolder);

// The install folder of the running launcher.
inline CString ChooseInstallDir() {
    return InstallDirFor(Platform::Get().OwnFolder());
}

// Holds and checks the install folder before anything is written in it; a missing folder is
// created with the protected rights and then checked like any other. Trusted or not, the first
// finding of the process stands.
FolderTrust PrepareFolderForWriting(const CString& installDir);

} // namespace dorvex
