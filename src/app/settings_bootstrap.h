// Start-up's part of the install folder: the settings file fetched when it is missing.
#pragma once

#include <string>

#include "platform/framework.h"

namespace dorvex {

// Set by start-up, next to g_strSettingsPath (skin/settings_file.h); read by nobody else.
extern CString g_strInstallDir;

// Whether a downloaded body can be the settings file: anything but a web page. An empty body
// is a valid (empty) settings file; a page with a success status (a proxy's or a captive
// portal's) would be kept for good, since a settings file that exists is never fetched again.
bool LooksLikeSettingsFile(const std::string& head);

// Decides the install folder, sets g_strInstallDir and g_strSettingsPath, and fetches the
// settings file when it is missing. False, after the server-error box, when it could not be
// fetched: start-up then ends without a window.
bool PrepareInstallFolder();

} // namespace dorvex
