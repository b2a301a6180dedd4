// The settings profile through Windows' own profile functions.
#include "platform/win32/platform_win32.h"

#include "platform/folder_trust.h"
#include "platform/win32/nt_files.h"
#include "platform/win32/scoped_win32.h"

namespace dorvex {

int Win32Platform::GetPrivateProfileInt(const std::string& section, const std::string& key, int def,
                                        const std::string& path) {
    return int(GetPrivateProfileIntW(Widen(section).c_str(), Widen(key).c_str(), def,
                                     Widen(path).c_str()));
}

bool Win32Platform::WritePrivateProfileString(const std::string& section, const std::string& key,
                                              const std::string& value, const std::string& path) {
    // The system's profile functions write by path. That path cannot be redirected once its
    // folder is held: the folder, checked to be one only administrators may change, cannot be
    // renamed away while we hold it, and nobody else can add a link inside it. What may already
    // lie there is checked here, through a handle opened relative to the folder's handle without
    // following a link: a reparse point, or a file with a second name elsewhere (a hard link
    // made while the folder was open to users), would make the launcher write into someone
    // else's file, so neither is written. The handle stays open, without delete sharing, until
    // the write is done: the file checked is the file written.
    HANDLE folder = HeldFolderHandle(FolderOf(path));
    if (!folder)
        return false;
    HANDLE raw = nullptr;
    const LONG status =
        nt::CreateFileIn(folder, Widen(path.substr(path.find_last_of('\\') + 1)),
                         FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nt::kFileOpen,
                         nt::kNonDirectoryFile | nt::kOpenReparsePoint, &raw);
    win::FileHandle existing(status >= 0 ? raw : INVALID_HANDLE_VALUE);
    if (status >= 0) {
        BY_HANDLE_FILE_INFORMATION info{};
        if (!GetFileInformationByHandle(existing.get(), &info) ||
            (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || info.nNumberOfLinks != 1)
            return false;
    } else if (status != nt::kObjectNameNotFound) {
        return false; // a folder, or a file that cannot be looked at, in its place
    }
    return WritePrivateProfileStringW(Widen(section).c_str(), Widen(key).c_str(),
                                      Widen(value).c_str(), Widen(path).c_str()) != 0;
}

} // namespace dorvex
