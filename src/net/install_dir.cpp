/*
 * Chooses the install folder from the launcher's own folder and readies it for writing, creating a
 * missing folder with the protected rights before checking it again.
 */
#include "net/install_dir.h"

namespace dorvex {

namespace {
bool SameFolder(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // Folds only ASCII A to Z, so "c:\valmor" matches "D:\VALMOR" only if the drive letter
        // agrees.
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}
} // namespace

CString InstallDirFor(const std::string& ownFolder) {
    return SameFolder(ownFolder, kInstallDirD) ? kInstallDirD : kInstallDirC;
}

FolderTrust PrepareFolderForWriting(const CString& installDir) {
    FolderTrust trust = CheckFolder(installDir);
    if (trust == FolderTrust::Missing) {
        Platform::Get().CreateDirectory(installDir, kInstallDirSddl);
        // The creation's result is not trusted; the folder is checked as it now stands.
        trust = CheckFolder(installDir);
    }
    return trust;
}

} // namespace dorvex
