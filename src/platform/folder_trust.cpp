#include "platform/folder_trust.h"

namespace dorvex {

FolderTrust DecideFolderTrust(const FolderFacts& f) {
    using T = FolderFacts::Trustee;
    if (!f.exists)
        return FolderTrust::Missing;
    // A link first: what it says of itself says nothing of where it leads.
    if (f.reparsePoint)
        return FolderTrust::ReparsePoint;
    if (!f.readable)
        return FolderTrust::Unreadable;
    if (!f.isFolder)
        return FolderTrust::NotAFolder;
    if (!f.fixedDrive)
        return FolderTrust::NotFixedDrive;
    // An owner may always change the access list, whatever it says now.
    if (f.owner == T::Other)
        return FolderTrust::OtherOwner;
    if (f.nullDacl)
        return FolderTrust::OthersMayWrite;
    for (const FolderFacts::Grant& g : f.grants)
        if (g.who == T::Other && (g.rights & kFolderWriteRights) != 0)
            return FolderTrust::OthersMayWrite;
    return FolderTrust::Trusted;
}

FolderTrust CheckFolder(const std::string& folder) {
    return DecideFolderTrust(Platform::Get().HoldFolder(folder));
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('\\');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

} // namespace dorvex
