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

// "D:\VALMOR" when the launcher is installed on drive D:, else "C:\VALMOR".
inline CString ChooseInstallDir() {
    return Platform::Get().FindFile(kDriveDProbe) ? kInstallDirD : kInstallDirC;
}

} // namespace dorvex
