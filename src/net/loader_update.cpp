#include "net/loader_update.h"

#include "net/http.h"
#include "net/install_dir.h"
#include "net/loader_trust.h"
#include "net/servers.h"
#include "platform/pe_version.h"

namespace dorvex {

CString GetFileVersionString(const CString& path) {
    const std::unique_ptr<ProgramFile> file = Platform::Get().OpenProgramFile(path);
    const auto v = file ? file->Version() : std::nullopt;
    return v ? pe::FormatVersion(*v) : CString();
}

bool LooksLikeWindowsProgram(const std::string& h) {
    if (h.size() < 0x40 || h[0] != 'M' || h[1] != 'Z')
        return false;
    const uint32_t lfanew = uint32_t(uint8_t(h[0x3C])) | uint32_t(uint8_t(h[0x3D])) << 8 |
                            uint32_t(uint8_t(h[0x3E])) << 16 | uint32_t(uint8_t(h[0x3F])) << 24;
    if (lfanew > h.size() - 4)
        return false;
    return h.compare(lfanew, 4, std::string("PE\0\0", 4)) == 0;
}

bool NamesVersion(const std::string& answer, const std::string& version) {
    if (version.empty())
        return false;
    auto partOfVersion = [](char c) { return (c >= '0' && c <= '9') || c == '.'; };
    for (size_t at = answer.find(version); at != std::string::npos;
         at = answer.find(version, at + 1)) {
        const size_t end = at + version.size();
        if ((at == 0 || !partOfVersion(answer[at - 1])) &&
            (end == answer.size() || !partOfVersion(answer[end])))
            return true;
    }
    return false;
}

LoaderUpdate UpdateLoader(const CString& installDir, const CString& downloadUrl,
                          const CString& fileName) {
    Platform& p = Platform::Get();
    // Held and checked before the first request: in a folder that is not protected the launcher
    // writes nothing, so it has nothing to ask either. A missing folder is made only once a
    // download is due.
    const FolderTrust trust = CheckFolder(installDir);
    if (trust != FolderTrust::Trusted && trust != FolderTrust::Missing)
        return LoaderUpdate::FolderNotProtected;

    const CString localPath = installDir + "\\" + fileName;
    // Version and signature come through one handle, closed again before any download: the
    // replacement renames over the file, which an open handle of ours would prevent.
    std::unique_ptr<ProgramFile> installed = p.OpenProgramFile(localPath);
    const auto version = installed ? installed->Version() : std::nullopt;
    const CString localVersion = version ? pe::FormatVersion(*version) : CString();

    std::optional<TextAnswer> query;
    try {
        query.emplace(WebServer + paths::kVersionQuery + fileName);
    } catch (const CInternetException&) {
        return LoaderUpdate::VersionQueryFailed;
    }
    const CString answer = query->ReadToEnd();
    query.reset();

    // NB: a bare substring test would find an installed 1.0.0.1 inside "1.0.0.12", and that
    // seat would never get the new loader.
    if (NamesVersion(answer, localVersion) && InstalledLoaderIsTrusted(*installed))
        return LoaderUpdate::Current;
    installed.reset();

    if (trust == FolderTrust::Missing &&
        PrepareFolderForWriting(installDir) != FolderTrust::Trusted)
        return LoaderUpdate::FolderNotProtected;

    CWaitCursor wait; // exactly as long as the download, however it ends
    // A body that is no Windows program (a proxy's or captive portal's page with a success
    // status) never takes the installed copy's place, and neither does a program our own
    // publisher did not sign, once the launcher is signed itself.
    if (!DownloadUrlToFile(downloadUrl, localPath, &LooksLikeWindowsProgram, &LoaderIsTrusted))
        return LoaderUpdate::DownloadFailed;
    return LoaderUpdate::Replaced;
}

} // namespace dorvex
