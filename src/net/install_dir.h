// Where the launcher is installed. Start-up decides it for the settings file, and the loader
// check decides it again for itself with the same probe, so the probe lives below both.
#pragma once

#include "platform/framework.h"

namespace dorvex {

// The launcher's own file at the drive-D: place selects drive D:; nothing else is probed.
inline constexpr const char* kDriveDProbe = "D:\\VALMOR\\DorvexLauncher.exe";
inline constexpr const char* kInstallDirC = "C:\\VALMOR";
inline constexpr const char* kInstallDirD = "D:\\VALMOR";
inline constexpr const char* kSettingsFileName = "DorvexManager.ini";

// The install folder's security, as Program Files has it: SYSTEM and Administrators have full
// control, Users may read and execute, and everything created inside inherits that. Protected
// (P): nothing comes from the drive root, whose ACL lets Authenticated Users modify files in a
// new subfolder, and so replace the elevated launcher or the loader others run. Only a folder
// the launcher creates gets it; an existing folder is left as it is.
inline constexpr const char* kInstallDirSddl =
    "D:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";

// "D:\VALMOR" when the launcher is installed on drive D:, else "C:\VALMOR".
inline CString ChooseInstallDir() {
    return Platform::Get().FindFile(kDriveDProbe) ? kInstallDirD : kInstallDirC;
}

} // namespace dorvex
