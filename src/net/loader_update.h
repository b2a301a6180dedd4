// The companion loader: its version and the update operation. The dialog's CheckLoaderUpdate
// (ui/loader_check.cpp) runs it and turns the outcome into boxes.
#pragma once

#include <string>

#include "platform/framework.h"

namespace dorvex {

inline constexpr const char* kLoaderFileName = "LauncherLoader.exe";

// The file version of a program file, or the empty string when it has none.
CString GetFileVersionString(const CString& path);

// True when the file starts as a Windows program does: MZ, and PE\0\0 where e_lfanew points.
bool LooksLikeWindowsProgram(const std::string& header);

// True when `answer` names `version` as a whole version somewhere: an occurrence whose
// neighbours on both sides are neither digits nor dots. "version: 3.1.4.1" names 3.1.4.1;
// "3.1.4.12" and "13.1.4.1" do not. The empty version is named nowhere.
bool NamesVersion(const std::string& answer, const std::string& version);

enum class LoaderUpdate {
    Current,            // the installed copy is the version the server names
    Replaced,           // a new copy was downloaded in its place
    VersionQueryFailed, // the version query could not be opened; nothing was downloaded
    DownloadFailed,     // the download could not be opened, was no program, or was not signed
                        // by the launcher's publisher; the installed copy is unchanged
    FolderNotProtected, // the install folder may be changed by others: nothing asked, nothing
                        // written (start-up has told the user)
};

// Brings `installDir`\`fileName` to the version the web server names. Only the opening of the
// version query is guarded: a transfer that breaks, or a file that cannot be written, throws
// (CInternetException, CFileException) and leaves the installed copy as it was.
LoaderUpdate UpdateLoader(const CString& installDir, const CString& downloadUrl,
                          const CString& fileName);

} // namespace dorvex
