// The install folder, held: opened once without following a link, kept open without delete
// sharing for the life of the process, and described from that handle (attributes, drive type,
// owner, access list) for the core's decision (platform/folder_trust.h).
#include "platform/win32/platform_win32.h"

#include <aclapi.h>
#include <cstring>

#include "platform/folder_trust.h"
#include "platform/win32/scoped_win32.h"

namespace dorvex {

struct Win32Platform::HeldFolder {
    std::string path;
    win::FileHandle handle;
    FolderFacts facts;
};

namespace {

bool SameText(const std::string& a, const std::string& b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

// The three trustees that may change the install folder, as binary SIDs:
// S-1-5-18 (SYSTEM), S-1-5-32-544 (Administrators) and NT SERVICE\TrustedInstaller
// (S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464).
constexpr unsigned char kSystemSid[] = {1, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0};
constexpr unsigned char kAdministratorsSid[] = {1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0, 0x20, 2, 0, 0};
constexpr unsigned char kTrustedInstallerSid[] = {
    1,    6,    0,    0,    0,    0,    0,    5,    80,   0,    0,    0,    0xB5, 0x89, 0xFB, 0x38,
    0x19, 0x84, 0xC2, 0xCB, 0x5C, 0x6C, 0x23, 0x6D, 0x57, 0x00, 0x77, 0x6E, 0xC0, 0x02, 0x64, 0x87};

#if DORVEX_WINE_OWNER_IS_ADMINISTRATORS
// Test builds only (never DORVEX_RELEASE), and only under Wine. Wine keeps a file's security as
// Unix permissions: whatever the launcher or the installer asked for, it reports the prefix's
// user (S-1-5-21-0-0-0-1000, the account Wine's processes run as) as every file's owner, with
// full control, and SYSTEM with full control (measured, tests/wine/win_platform_tests.cpp). A
// protected folder cannot be expressed there, so the test build reads that one account as
// Administrators, and the end-to-end runs check everything else Wine does express (links,
// rights of others from the mode bits, where files go). On Windows wine_get_version does not
// exist, so even a test build keeps the plain rule there.
bool IsWinesOwnAccount(const unsigned char* sid, size_t length) {
    static const bool underWine = late::Find<void()>(L"ntdll.dll", "wine_get_version") != nullptr;
    if (!underWine)
        return false;
    HANDLE raw = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw))
        return false;
    const win::KernelHandle token(raw);
    alignas(8) unsigned char buffer[256];
    ::DWORD size = 0;
    if (!GetTokenInformation(token.get(), TokenUser, buffer, sizeof buffer, &size))
        return false;
    const PSID own = reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid;
    return GetLengthSid(own) == length && std::memcmp(own, sid, length) == 0;
}
#endif

FolderFacts::Trustee Classify(PSID sid, const unsigned char* end) {
    using T = FolderFacts::Trustee;
    const auto* p = static_cast<const unsigned char*>(sid);
    if (!sid || end - p < 8)
        return T::Other;
    const size_t length = 8 + size_t(p[1]) * 4;
    if (size_t(end - p) < length)
        return T::Other;
    auto is = [&](const unsigned char* known, size_t size) {
        return size == length && std::memcmp(p, known, size) == 0;
    };
#if DORVEX_WINE_OWNER_IS_ADMINISTRATORS
    if (IsWinesOwnAccount(p, length))
        return T::Administrators;
#endif
    if (is(kSystemSid, sizeof kSystemSid))
        return T::System;
    if (is(kAdministratorsSid, sizeof kAdministratorsSid))
        return T::Administrators;
    if (is(kTrustedInstallerSid, sizeof kTrustedInstallerSid))
        return T::TrustedInstaller;
    return T::Other;
}

// Every allow entry of the list, walked within its stated size. An entry of a kind this reader
// does not know as a plain allow entry (object and callback kinds) counts as a grant of
// everything to someone else: the folder is then refused rather than misread.
void ReadGrants(const ACL* acl, FolderFacts& f) {
    const auto* base = reinterpret_cast<const unsigned char*>(acl);
    const unsigned char* end = base + acl->AclSize;
    const unsigned char* at = base + sizeof(ACL);
    // A list that ends before its entries do is read as granting everything to someone else.
    auto damaged = [&] { f.grants.push_back({FolderFacts::Trustee::Other, GENERIC_ALL}); };
    for (WORD i = 0; i < acl->AceCount; ++i) {
        if (end - at < LONG(sizeof(ACE_HEADER)))
            return damaged();
        const auto* header = reinterpret_cast<const ACE_HEADER*>(at);
        if (header->AceSize < sizeof(ACE_HEADER) || end - at < header->AceSize)
            return damaged();
        const unsigned char* aceEnd = at + header->AceSize;
        switch (header->AceType) {
        case ACCESS_ALLOWED_ACE_TYPE:
            if (header->AceSize >= sizeof(ACCESS_ALLOWED_ACE)) {
                const auto* ace = reinterpret_cast<const ACCESS_ALLOWED_ACE*>(at);
                const auto* sid = reinterpret_cast<const unsigned char*>(&ace->SidStart);
                f.grants.push_back({Classify(PSID(const_cast<unsigned char*>(sid)), aceEnd),
                                    dorvex::DWORD(ace->Mask)});
            } else {
                damaged();
            }
            break;
        case ACCESS_DENIED_ACE_TYPE:
        case SYSTEM_AUDIT_ACE_TYPE:
        case SYSTEM_ALARM_ACE_TYPE:
        case ACCESS_DENIED_OBJECT_ACE_TYPE:
        case ACCESS_DENIED_CALLBACK_ACE_TYPE:
        case ACCESS_DENIED_CALLBACK_OBJECT_ACE_TYPE:
            break; // taking rights away never makes a folder less safe than its grants say
        default:
            if (header->AceType <= ACCESS_MAX_MS_V2_ACE_TYPE ||
                header->AceType == ACCESS_ALLOWED_OBJECT_ACE_TYPE ||
                header->AceType == ACCESS_ALLOWED_CALLBACK_ACE_TYPE ||
                header->AceType == ACCESS_ALLOWED_CALLBACK_OBJECT_ACE_TYPE)
                f.grants.push_back({FolderFacts::Trustee::Other, GENERIC_ALL});
            break;
        }
        at = aceEnd;
    }
}

FolderFacts Describe(HANDLE h, const std::string& path) {
    FolderFacts f;
    f.exists = true;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info))
        return f;
    f.isFolder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    f.reparsePoint = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    // The drive of the path that was opened: the folder cannot be swapped for another while it
    // is held, and a drive letter's meaning for this process is fixed by its logon session.
    if (path.size() >= 3 && path[1] == ':' && path[2] == '\\')
        f.fixedDrive = GetDriveTypeW(Widen(path.substr(0, 3)).c_str()) == DRIVE_FIXED;
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (GetSecurityInfo(h, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                        &owner, nullptr, &dacl, nullptr, &sd) != ERROR_SUCCESS)
        return f;
    const win::LocalMemory keep(sd);
    const unsigned char* sdEnd = static_cast<const unsigned char*>(sd) + LocalSize(sd);
    f.owner = Classify(owner, sdEnd);
    f.nullDacl = dacl == nullptr;
    if (dacl)
        ReadGrants(dacl, f);
    f.readable = true;
    return f;
}

} // namespace

std::string Win32Platform::OwnFolder() {
    std::wstring buf(32768, L'\0');
    const ::DWORD n = GetModuleFileNameW(nullptr, buf.data(), ::DWORD(buf.size()));
    if (n == 0 || n >= buf.size())
        return {}; // unreadable: the launcher then counts as installed in C:\VALMOR
    buf.resize(n);
    const size_t slash = buf.find_last_of(L'\\');
    return slash == std::wstring::npos ? std::string() : Narrow(buf.substr(0, slash));
}

HANDLE Win32Platform::HeldFolderHandle(const std::string& folder) const {
    for (const auto& held : m_heldFolders)
        if (SameText(held->path, folder))
            return held->handle.get();
    return nullptr;
}

FolderFacts Win32Platform::HoldFolder(const std::string& path) {
    for (const auto& held : m_heldFolders)
        if (SameText(held->path, path))
            return held->facts;
    // NB: FILE_FLAG_OPEN_REPARSE_POINT, so that a junction is seen as one and never followed;
    // no FILE_SHARE_DELETE, so that nobody can rename the folder away and put a link or another
    // folder under its name while the launcher runs. FILE_SHARE_WRITE lets the installer and the
    // system keep working in it.
    win::FileHandle h(CreateFileW(
        Widen(path).c_str(),
        READ_CONTROL | FILE_READ_ATTRIBUTES | FILE_LIST_DIRECTORY | FILE_TRAVERSE | SYNCHRONIZE,
        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!h) {
        FolderFacts f;
        const ::DWORD error = GetLastError();
        // Anything but "not there" (in use without sharing, access denied) is a folder that
        // exists and cannot be checked.
        f.exists = error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND &&
                   error != ERROR_NOT_READY && error != ERROR_INVALID_DRIVE &&
                   error != ERROR_BAD_NETPATH && error != ERROR_INVALID_NAME;
        return f;
    }
    auto held = std::make_shared<HeldFolder>();
    held->path = path;
    held->facts = Describe(h.get(), path);
    held->handle = std::move(h);
    m_heldFolders.push_back(held);
    return held->facts;
}

} // namespace dorvex
