// The helper's system calls: see setup_win.h.
#define _CRT_RAND_S
#include "setup_win.h"

#include <aclapi.h>
#include <restartmanager.h>
#include <sddl.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>

namespace dorvex::setup {

// The SDDL text becomes a descriptor the system allocates; on failure m_sd is reset to null, so
// the object holds nothing, and Install and SetFolderRights test it before using it.
SecurityDescriptor::SecurityDescriptor(const char* sddl) {
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl, SDDL_REVISION_1, &m_sd,
                                                              nullptr))
        m_sd = nullptr;
}

// Frees only what the conversion allocated; a failed conversion leaves nothing to free.
SecurityDescriptor::~SecurityDescriptor() {
    if (m_sd)
        LocalFree(m_sd);
}

// Each call reopens the log file, so no handle to it stays open between lines; an empty path turns
// logging off.
void Log::Say(const wchar_t* what, const std::wstring& detail, DWORD error) {
    if (m_path.empty())
        return;
    // OPEN_ALWAYS creates the log when it is missing, and FILE_APPEND_DATA sends every write to
    // the current end. FILE_FLAG_OPEN_REPARSE_POINT opens a link itself rather than where it
    // points, so the facts below describe the link.
    Handle h(CreateFileW(m_path.c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    // The facts start as not opened and are filled only when both the handle and its information
    // were obtained; LogFileUsable then judges the link, folder and name-count facts and decides
    // whether anything is written.
    LogFileFacts f;
    BY_HANDLE_FILE_INFORMATION info{};
    if (h && GetFileInformationByHandle(h.get(), &info)) {
        f.opened = true;
        f.isReparsePoint = info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT;
        f.isDirectory = info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
        f.links = info.nNumberOfLinks;
    }
    if (!LogFileUsable(f))
        return;
    SYSTEMTIME t;
    GetLocalTime(&t);
    wchar_t line[1024];
    // The line is UTF-16 text ending in CRLF and starting with the local date and time; the error
    // is appended only when nonzero, e.g. "cannot open: D:\VALMOR (error 5)".
    int n =
        error
            ? std::swprintf(line, 1024, L"%04u-%02u-%02u %02u:%02u:%02u %ls: %ls (error %lu)\r\n",
                            t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, what,
                            detail.c_str(), static_cast<unsigned long>(error))
            : std::swprintf(line, 1024, L"%04u-%02u-%02u %02u:%02u:%02u %ls: %ls\r\n", t.wYear,
                            t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, what, detail.c_str());
    if (n < 0)
        n = int(std::wcslen(line));
    DWORD written = 0;
    // The result is ignored: a line that cannot be written is lost, and the caller goes on.
    WriteFile(h.get(), line, DWORD(n) * sizeof(wchar_t), &written, nullptr);
}

void RestrictDllSearch() {
    // NB: SetDefaultDllDirectories came with KB2533623 on Windows 7: looked up, not imported.
    using Fn = BOOL(WINAPI*)(DWORD);
    // Where kernel32 has no SetDefaultDllDirectories, the lookup yields null and only the call
    // below applies.
    if (HMODULE k = GetModuleHandleW(L"kernel32.dll"))
        if (auto set = reinterpret_cast<Fn>(
                reinterpret_cast<void*>(GetProcAddress(k, "SetDefaultDllDirectories"))))
            set(0x00000800); // LOAD_LIBRARY_SEARCH_SYSTEM32
    // Called whether or not the lookup succeeded; an empty string takes the current directory out
    // of the DLL search order.
    SetDllDirectoryW(L"");
}

// Enables the backup and restore privileges when the token holds them. Every failure is silent, so
// callers cannot rely on either privilege being on.
void EnableBackupPrivileges() {
    HANDLE raw = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &raw))
        return;
    const Handle token(raw);
    for (const wchar_t* name : {SE_BACKUP_NAME, SE_RESTORE_NAME}) {
        TOKEN_PRIVILEGES p{};
        p.PrivilegeCount = 1;
        p.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        if (LookupPrivilegeValueW(nullptr, name, &p.Privileges[0].Luid))
            AdjustTokenPrivileges(token.get(), FALSE, &p, 0, nullptr, nullptr);
    }
}

// GetModuleFileNameW truncates a path that fills the 32768-character buffer and returns the buffer
// size. Such an n, like a zero n on failure, yields an empty string, which callers then fail to
// open or to match.
std::wstring SelfPath() {
    std::wstring buf(32768, L'\0');
    const DWORD n = GetModuleFileNameW(nullptr, buf.data(), DWORD(buf.size()));
    buf.resize(n < buf.size() ? n : 0);
    return buf;
}

// Both separators count. A path with none is returned whole, and a path ending in a separator
// gives an empty name.
std::wstring FileNameOf(const std::wstring& path) {
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// GetSystemWindowsDirectoryW returns the needed size when MAX_PATH is too small, so n at or above
// MAX_PATH, like zero, gives an empty result.
std::wstring DefaultLogPath() {
    wchar_t windows[MAX_PATH];
    const UINT n = GetSystemWindowsDirectoryW(windows, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return L"";
    const std::wstring logs = std::wstring(windows, n) + L"\\Logs";
    // Not checked: an existing Logs folder makes this fail harmlessly, and any other failure
    // surfaces when the log cannot be opened.
    CreateDirectoryW(logs.c_str(), nullptr);
    return logs + L"\\DorvexLauncherSetup.log";
}

// Opens the entry itself, never a link's target, with backup semantics so that folders open too.
// All sharing is granted, so the handle does not stop others from writing, deleting or renaming
// the entry. The caller owns the result, which is INVALID_HANDLE_VALUE on failure.
HANDLE OpenNoFollow(const std::wstring& path, DWORD access) {
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// The volume root is found from the path, then its file-system flags are read.
// FILE_PERSISTENT_ACLS is clear on FAT and exFAT volumes, and any failed call also counts as
// keeping no access lists.
bool VolumeKeepsAcls(const std::wstring& path) {
    wchar_t root[MAX_PATH];
    DWORD flags = 0;
    return GetVolumePathNameW(path.c_str(), root, MAX_PATH) &&
           GetVolumeInformationW(root, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0) &&
           (flags & FILE_PERSISTENT_ACLS);
}

namespace {

// GetFinalPathNameByHandleW returns the needed size when the buffer is too small and zero on
// failure; both give an empty string, which IsInside treats as not inside.
std::wstring FinalPath(HANDLE h) {
    std::wstring buf(32768, L'\0');
    const DWORD n = GetFinalPathNameByHandleW(h, buf.data(), DWORD(buf.size()), 0);
    buf.resize(n && n < buf.size() ? n : 0);
    return buf;
}

// Four rand_s values (declared because _CRT_RAND_S is defined before the headers), each as eight
// hex digits, make 32 characters; a first value of 42 gives "0000002a".
std::wstring RandomHex() {
    std::wstring s;
    for (int i = 0; i < 4; ++i) {
        unsigned int r = 0;
        rand_s(&r);
        wchar_t part[9];
        std::swprintf(part, 9, L"%08x", r);
        s += part;
    }
    return s;
}

} // namespace

// Both paths come from the open handles, so they name what the handles refer to even if a link or
// a renamed parent changed the path since. The file must be a direct child: with d
// "\\?\C:\VALMOR", "\\?\C:\VALMOR\a" passes, while "\\?\C:\VALMOR\sub\a" and "\\?\C:\VALMORX\a"
// fail.
bool IsInside(HANDLE file, HANDLE folder) {
    const std::wstring f = FinalPath(file), d = FinalPath(folder);
    if (f.empty() || d.empty() || f.size() <= d.size() + 1)
        return false;
    return CompareStringOrdinal(f.c_str(), int(d.size()), d.c_str(), int(d.size()), TRUE) ==
               CSTR_EQUAL &&
           f[d.size()] == L'\\' && f.find(L'\\', d.size() + 1) == std::wstring::npos;
}

// CreateDirectoryW never reuses an existing name, so a returned folder was made by this call and
// starts with sd's rights. A taken name (ERROR_ALREADY_EXISTS) is retried with new random digits,
// up to 8 tries; any other failure ends at once with an empty result.
std::wstring NewProtectedFolder(const std::wstring& prefix, const SecurityDescriptor& sd) {
    SECURITY_ATTRIBUTES sa{sizeof sa, sd.get(), FALSE};
    for (int i = 0; i < 8; ++i) {
        const std::wstring path = prefix + RandomHex();
        if (CreateDirectoryW(path.c_str(), &sa))
            return path;
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            return L"";
    }
    return L"";
}

// WRITE_DAC is the access SetFolderRights needs on this handle.
Handle OpenFolderForRights(const std::wstring& folder) {
    // Delete sharing, so that holding it does not keep the folder from being renamed into place.
    return Handle(CreateFileW(folder.c_str(), READ_CONTROL | WRITE_DAC,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

// A descriptor that failed to convert, or that has no DACL, yields ERROR_INVALID_SECURITY_DESCR
// before anything changes. PROTECTED_DACL keeps the parent's inheritable entries out, so the
// folder gets exactly sd's entries, while owner and group stay as they are.
DWORD SetFolderRights(HANDLE folder, const SecurityDescriptor& sd) {
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    if (!sd || !GetSecurityDescriptorDacl(sd.get(), &present, &dacl, &defaulted) || !present)
        return ERROR_INVALID_SECURITY_DESCR;
    // SetSecurityInfo hands the inheritable entries on to everything already inside.
    return SetSecurityInfo(folder, SE_FILE_OBJECT,
                           DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                           nullptr, dacl, nullptr);
}

// Deletes only the files directly inside, then the folder; a remaining subfolder makes
// RemoveDirectoryW fail and the folder stays. The "." and ".." entries are directories and so are
// skipped. Failures are silent.
void RemoveOwnFolder(const std::wstring& folder) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                DeleteFileW((folder + L"\\" + found.cFileName).c_str());
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    RemoveDirectoryW(folder.c_str());
}

// Only aside\VALMOR, the first folder moved aside, is emptied, and only of the install's own names
// (with their .new forms) and the carried-over files. Anything else, including a VALMOR-n left by
// a retried swap, keeps aside from being removed, and the step below then logs it.
void TidyAside(Log& log, const std::wstring& aside, const std::vector<std::wstring>& carried) {
    if (aside.empty())
        return;
    const std::wstring old = aside + L"\\VALMOR";
    std::vector<std::wstring> ours = {L"DorvexLauncher.exe", L"uninstall.exe",
                                      L"DorvexLauncher.exe.new", L"uninstall.exe.new"};
    ours.insert(ours.end(), carried.begin(), carried.end());
    for (const std::wstring& name : ours)
        DeleteFileW((old + L"\\" + name).c_str()); // a name only: a link's target stays
    // Fails silently while anything else remains, which the next removal detects.
    RemoveDirectoryW(old.c_str());
    // Success means the old folder held only the install's own files, so there is nothing to log.
    if (RemoveDirectoryW(aside.c_str()))
        return;
    log.Say(L"the previous folder's other contents are kept, for administrators only, at", aside);
    WIN32_FIND_DATAW found;
    // Lists only the top level of aside\VALMOR; entries in subfolders or in VALMOR-n are not named
    // one by one.
    HANDLE search = FindFirstFileW((old + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..")
            log.Say(L"moved aside", old + L"\\" + name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

// Registers only the files directly in dir, asks Restart Manager which processes hold them, and
// logs up to 16 by name and process id.
void LogHolders(Log& log, const std::wstring& dir) {
    // Restart Manager (Vista and later) names the programs that hold files open; it is loaded
    // from the system folder at this first use.
    using Start = DWORD(WINAPI*)(DWORD*, DWORD, WCHAR*);
    using Register =
        DWORD(WINAPI*)(DWORD, UINT, LPCWSTR*, UINT, RM_UNIQUE_PROCESS*, UINT, LPCWSTR*);
    using List = DWORD(WINAPI*)(DWORD, UINT*, UINT*, RM_PROCESS_INFO*, LPDWORD);
    using End = DWORD(WINAPI*)(DWORD);
    // 0x00000800 is LOAD_LIBRARY_SEARCH_SYSTEM32, as in RestrictDllSearch, so only the system
    // folder's copy can load.
    HMODULE rm = LoadLibraryExW(L"rstrtmgr.dll", nullptr, 0x00000800);
    if (!rm) {
        log.Say(L"the programs holding it cannot be listed on this system", dir);
        return;
    }
    auto proc = [&](const char* n) { return reinterpret_cast<void*>(GetProcAddress(rm, n)); };
    auto start = reinterpret_cast<Start>(proc("RmStartSession"));
    auto reg = reinterpret_cast<Register>(proc("RmRegisterResources"));
    auto list = reinterpret_cast<List>(proc("RmGetList"));
    auto end = reinterpret_cast<End>(proc("RmEndSession"));
    DWORD session = 0;
    WCHAR key[CCH_RM_SESSION_KEY + 1] = {};
    // A missing export or a failed session start returns without logging, so a refusal can be
    // logged with no list of holders.
    if (!start || !reg || !list || !end || start(&session, 0, key) != ERROR_SUCCESS)
        return;
    std::vector<std::wstring> files;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((dir + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                files.push_back(dir + L"\\" + found.cFileName);
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    std::vector<LPCWSTR> names;
    for (const std::wstring& f : files)
        names.push_back(f.c_str());
    // On input, count is info's capacity; on output, it is the number of entries filled. needed
    // receives how many processes RmGetList found.
    UINT needed = 0, count = 16;
    RM_PROCESS_INFO info[16];
    DWORD reasons = 0;
    if (!names.empty() &&
        reg(session, UINT(names.size()), names.data(), 0, nullptr, 0, nullptr) == ERROR_SUCCESS &&
        list(session, &needed, &count, info, &reasons) == ERROR_SUCCESS) {
        for (UINT i = 0; i < count; ++i)
            log.Say(L"held open by", std::wstring(info[i].strAppName) + L" (process " +
                                         std::to_wstring(info[i].Process.dwProcessId) + L")");
    }
    // needed also stays zero when the folder has no files or registration failed, so this message
    // covers those cases too.
    if (needed == 0)
        log.Say(L"no program holds a file of it open: the folder itself is held (a window "
                L"or a command prompt in it)",
                dir);
    // Every session that started is ended here, including when no file was registered.
    end(session);
}

// Rewinds first, since the handle may have been used before the copy. CREATE_NEW fails with
// ERROR_FILE_EXISTS rather than overwrite, and zero sharing keeps others out while the file is
// written. A failed read or write deletes the partial copy. Returns zero or the Win32 error.
DWORD CopyThroughHandle(HANDLE from, const std::wstring& to) {
    LARGE_INTEGER zero{};
    if (!SetFilePointerEx(from, zero, nullptr, FILE_BEGIN))
        return GetLastError();
    // The new folder's rights come by inheritance.
    Handle out(CreateFileW(to.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                           nullptr));
    if (!out)
        return GetLastError();
    // Reads 64 KiB at a time; a zero-byte read marks the end of the file.
    std::vector<char> buf(1 << 16);
    for (;;) {
        DWORD got = 0, put = 0;
        if (!ReadFile(from, buf.data(), DWORD(buf.size()), &got, nullptr)) {
            const DWORD e = GetLastError();
            out = Handle(INVALID_HANDLE_VALUE);
            DeleteFileW(to.c_str());
            return e;
        }
        if (got == 0)
            break;
        if (!WriteFile(out.get(), buf.data(), got, &put, nullptr) || put != got) {
            const DWORD e = GetLastError();
            out = Handle(INVALID_HANDLE_VALUE);
            DeleteFileW(to.c_str());
            // A short write with no error set is reported as ERROR_WRITE_FAULT, so a failure never
            // returns zero.
            return e ? e : ERROR_WRITE_FAULT;
        }
    }
    return ERROR_SUCCESS;
}

// Read sharing only, so nobody can write the source during the copy; a link is opened as itself,
// not followed.
DWORD CopyFileNew(const std::wstring& from, const std::wstring& to) {
    Handle in(CreateFileW(from.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!in)
        return GetLastError();
    return CopyThroughHandle(in.get(), to);
}

// CREATE_NEW makes an existing file fail with ERROR_FILE_EXISTS; the data goes out in one write of
// size bytes.
DWORD WriteNewFile(const std::wstring& to, const void* data, DWORD size) {
    Handle out(CreateFileW(to.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                           nullptr));
    if (!out)
        return GetLastError();
    DWORD put = 0;
    if (!WriteFile(out.get(), data, size, &put, nullptr) || put != size)
        return GetLastError() ? GetLastError() : ERROR_WRITE_FAULT;
    return ERROR_SUCCESS;
}

namespace {

// A null or malformed SID never matches, so callers may pass the null SIDs that Aces() leaves.
bool IsSid(PSID sid, WELL_KNOWN_SID_TYPE type) {
    return sid && IsValidSid(sid) && IsWellKnownSid(sid, type);
}

// SYSTEM, Administrators or TrustedInstaller.
bool TrustedSid(PSID sid) {
    // Besides SYSTEM and Administrators, the creator-owner SID is also accepted here.
    if (IsSid(sid, WinLocalSystemSid) || IsSid(sid, WinBuiltinAdministratorsSid) ||
        IsSid(sid, WinCreatorOwnerSid))
        return true;
    // The remaining SID has no well-known type to test, so it is compared by its text form.
    LPWSTR text = nullptr;
    if (!sid || !ConvertSidToStringSidW(sid, &text))
        return false;
    const bool ti = std::wcscmp(text, L"S-1-5-80-956008885-3418522649-1831038044-1853292631-"
                                      L"2271478464") == 0;
    LocalFree(text);
    return ti;
}

// Reads a file object's owner and DACL through one handle. owner and dacl point into sd, which the
// system allocates and the destructor frees, so they are valid only while the object lives.
struct Security {
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    // False when GetSecurityInfo fails; the pointers then stay null.
    bool read = false;
    explicit Security(HANDLE h) {
        read = GetSecurityInfo(h, SE_FILE_OBJECT,
                               OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                               nullptr, &dacl, nullptr, &sd) == ERROR_SUCCESS;
    }
    ~Security() {
        if (sd)
            LocalFree(sd);
    }
    // True when the DACL is marked protected, so it takes no inheritable entries from the parent.
    bool Protected() const {
        SECURITY_DESCRIPTOR_CONTROL control = 0;
        DWORD revision = 0;
        return sd && GetSecurityDescriptorControl(sd, &control, &revision) &&
               (control & SE_DACL_PROTECTED);
    }
    // Yields one pair per ACE, in order. The SID is filled only for plain allow and deny ACEs and
    // left null for other types; an ACE that GetAce cannot read is skipped.
    std::vector<std::pair<ACE_HEADER*, PSID>> Aces() const {
        std::vector<std::pair<ACE_HEADER*, PSID>> out;
        for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
            void* ace = nullptr;
            if (!GetAce(dacl, i, &ace))
                continue;
            auto* header = static_cast<ACE_HEADER*>(ace);
            PSID sid = nullptr;
            if (header->AceType == ACCESS_ALLOWED_ACE_TYPE ||
                header->AceType == ACCESS_DENIED_ACE_TYPE)
                sid = &static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart;
            out.emplace_back(header, sid);
        }
        return out;
    }
};

// Only the install folder's own entries: SYSTEM and Administrators, Users at most read and
// execute, and nothing else allowed.
bool InstallersDacl(const Security& s) {
    // A DACL that is unread, missing, not protected or empty fails at once. Each entry must then
    // allow SYSTEM or Administrators with any mask, or Users with no bit outside 0x1200a9. A Users
    // entry of 0x1200a9 passes; 0x1200a9 | 0x2 fails, as does any deny entry or any other SID.
    if (!s.read || !s.dacl || !s.Protected() || s.dacl->AceCount == 0)
        return false;
    for (const auto& [header, sid] : s.Aces()) {
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || !sid)
            return false;
        const ACCESS_MASK mask = reinterpret_cast<ACCESS_ALLOWED_ACE*>(header)->Mask;
        if (IsSid(sid, WinLocalSystemSid) || IsSid(sid, WinBuiltinAdministratorsSid))
            continue;
        if (IsSid(sid, WinBuiltinUsersSid) && (mask & ~ACCESS_MASK(0x1200a9)) == 0)
            continue;
        return false;
    }
    return true;
}

} // namespace

DriveDFacts ReadDriveD() {
    DriveDFacts d;
    Handle h(OpenNoFollow(L"D:\\VALMOR", READ_CONTROL | FILE_READ_ATTRIBUTES));
    if (!h)
        return d;
    BY_HANDLE_FILE_INFORMATION info{};
    d.exists = true;
    if (GetFileInformationByHandle(h.get(), &info)) {
        d.isDirectory = info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
        d.isReparsePoint = info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT;
    }
    const Security mine(h.get());
    // NB: a folder made as SYSTEM may have SYSTEM as its owner, where policy says so.
    d.ownerIsAdmins = mine.read && (IsSid(mine.owner, WinBuiltinAdministratorsSid) ||
                                    IsSid(mine.owner, WinLocalSystemSid));
    d.daclIsInstallers = InstallersDacl(mine);
    d.fixedDrive = GetDriveTypeW(L"D:\\") == DRIVE_FIXED;
    Handle parent(OpenNoFollow(L"D:\\", READ_CONTROL | FILE_READ_ATTRIBUTES));
    if (parent) {
        const Security p(parent.get());
        std::vector<AceFacts> aces;
        for (const auto& [header, sid] : p.Aces()) {
            AceFacts a;
            // Each of the parent's ACEs becomes facts for ParentOnlyAdminsMayChange: allow or not,
            // inherit-only, trusted SID, and mask.
            a.allow = header->AceType == ACCESS_ALLOWED_ACE_TYPE;
            a.inheritOnly = header->AceFlags & INHERIT_ONLY_ACE;
            a.trusted = TrustedSid(sid);
            a.mask = reinterpret_cast<ACCESS_ALLOWED_ACE*>(header)->Mask;
            if (header->AceType == ACCESS_ALLOWED_ACE_TYPE || !a.allow)
                aces.push_back(a);
            else
                aces.push_back({true, false, false, kParentDangerous}); // unknown: assume the worst
        }
        // A null DACL is passed on as such; parentOnlyAdmins also needs the parent's security to
        // have been read.
        d.parentOnlyAdmins =
            p.read && ParentOnlyAdminsMayChange(TrustedSid(p.owner), p.dacl != nullptr, aces);
    }
    return d;
}

// Whoever creates the global mutex first holds the setup lock for its lifetime. A later run finds
// the mutex existing and learns from its owner whether a privileged process made it.
MutexAction TakeSetupMutex() {
    const SecurityDescriptor sd(kSetupMutexSddl);
    SECURITY_ATTRIBUTES sa{sizeof sa, sd.get(), FALSE};
    HANDLE m = CreateMutexW(&sa, FALSE, L"Global\\DorvexLauncherSetup");
    // Read at once, since ERROR_ALREADY_EXISTS comes with a successful CreateMutexW, and a later
    // call could overwrite it.
    const DWORD error = GetLastError();
    // No handle means the mutex exists under rights this process cannot open (ERROR_ACCESS_DENIED)
    // or creation failed otherwise; either way it counts as existing, with an unreadable owner.
    if (!m)
        return DecideMutex(true, error == ERROR_ACCESS_DENIED, MutexOwner::Unreadable);
    // NB: the handle stays open until this process ends: it is the lock.
    if (error != ERROR_ALREADY_EXISTS)
        return DecideMutex(false, false, MutexOwner::None);
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR msd = nullptr;
    MutexOwner kind = MutexOwner::Unreadable;
    // Only the owner is read. The descriptor is freed after the owner has been tested, since owner
    // points into it.
    if (GetSecurityInfo(m, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                        nullptr, &msd) == ERROR_SUCCESS) {
        kind = IsSid(owner, WinBuiltinAdministratorsSid) || IsSid(owner, WinLocalSystemSid)
                   ? MutexOwner::AdminsOrSystem
                   : MutexOwner::Other;
        LocalFree(msd);
    }
    return DecideMutex(true, false, kind);
}

// ---- Closing running launchers ---------------------------------------------------------------

namespace {

// size goes in as the buffer's capacity and comes back as the characters written, without the
// terminator; failure gives an empty path, which SameFile never matches to PROGRAM.
std::wstring ImageOf(HANDLE process) {
    wchar_t image[32768];
    DWORD size = 32768;
    return QueryFullProcessImageNameW(process, 0, image, &size) ? std::wstring(image, size)
                                                                : std::wstring();
}

// Both paths are made absolute, short 8.3 components are expanded where the file exists, and the
// results are compared case-insensitively. "C:\VALMOR\..\VALMOR\DorvexLauncher.exe" matches
// "c:\valmor\dorvexlauncher.exe". A step that fails keeps the previous form.
bool SameFile(const std::wstring& a, const std::wstring& b) {
    auto canonical = [](const std::wstring& p) {
        std::wstring full(32768, L'\0'), longer(32768, L'\0');
        const DWORD f = GetFullPathNameW(p.c_str(), 32768, full.data(), nullptr);
        if (!f || f >= 32768)
            return p;
        full.resize(f);
        const DWORD n = GetLongPathNameW(full.c_str(), longer.data(), 32768);
        return n && n < 32768 ? longer.substr(0, n) : full;
    };
    const std::wstring ca = canonical(a), cb = canonical(b);
    return CompareStringOrdinal(ca.c_str(), -1, cb.c_str(), -1, TRUE) == CSTR_EQUAL;
}

// CloseLaunchers owns the process handle and closes it after all waits.
struct Running {
    DWORD pid;
    HANDLE process;
};

// Called for each top-level window. It posts WM_CLOSE without waiting, and returns TRUE so the
// enumeration continues.
BOOL CALLBACK AskToClose(HWND hwnd, LPARAM param) {
    const auto& running = *reinterpret_cast<std::vector<Running>*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    for (const Running& r : running)
        if (r.pid == pid)
            PostMessageW(hwnd, WM_CLOSE, 0, 0);
    return TRUE;
}

} // namespace

// Keeps a handle to each process whose image is PROGRAM, asks their windows to close, and waits
// against one shared deadline before ending any still running. It returns kHelperFailed only when
// the list cannot be made or a process survives termination.
int CloseLaunchers(Log& log, const std::wstring& program, DWORD seconds) {
    std::vector<Running> running;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE) {
        log.Say(L"cannot list the processes", program, GetLastError());
        return kHelperFailed;
    }
    PROCESSENTRY32W e{};
    e.dwSize = sizeof e;
    for (BOOL ok = Process32FirstW(snap, &e); ok; ok = Process32NextW(snap, &e)) {
        // Skips this helper and process id 0. A process that cannot be opened with terminate
        // rights is skipped silently, and so is never ended.
        if (e.th32ProcessID == GetCurrentProcessId() || e.th32ProcessID == 0)
            continue;
        HANDLE p = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE | PROCESS_TERMINATE,
                               FALSE, e.th32ProcessID);
        if (!p)
            continue;
        if (SameFile(ImageOf(p), program)) {
            running.push_back({e.th32ProcessID, p});
            log.Say(L"running launcher", L"process " + std::to_wstring(e.th32ProcessID));
        } else {
            CloseHandle(p);
        }
    }
    CloseHandle(snap);
    if (running.empty()) {
        log.Say(L"no launcher runs", program);
        return kHelperDone;
    }
    // Windows of this session only; a launcher in another session is ended below.
    EnumWindows(&AskToClose, reinterpret_cast<LPARAM>(&running));
    // One deadline for all: with SECONDS 10 and two launchers, if the first takes 7 s, the second
    // gets 3 s. Once the deadline has passed, each later launcher gets a zero wait before its
    // second request.
    const ULONGLONG deadline = GetTickCount64() + ULONGLONG(seconds) * 1000;
    bool left = false;
    for (const Running& r : running) {
        const ULONGLONG now = GetTickCount64();
        const DWORD wait = now < deadline ? DWORD(deadline - now) : 0;
        if (WaitForSingleObject(r.process, wait) == WAIT_OBJECT_0)
            continue;
        // A box of its own may have come up as the window closed: ask once more.
        std::vector<Running> one{r};
        EnumWindows(&AskToClose, reinterpret_cast<LPARAM>(&one));
        if (WaitForSingleObject(r.process, 1000) == WAIT_OBJECT_0)
            continue;
        log.Say(L"ending a launcher that did not close", L"process " + std::to_wstring(r.pid));
        // Exit code 1. Termination is asynchronous, hence the wait of up to 5 s before counting
        // the process as left running.
        TerminateProcess(r.process, 1);
        if (WaitForSingleObject(r.process, 5000) != WAIT_OBJECT_0) {
            log.Say(L"a launcher did not end", L"process " + std::to_wstring(r.pid));
            left = true;
        }
    }
    // Every handle kept during the scan is closed here, after all waits.
    for (const Running& r : running)
        CloseHandle(r.process);
    if (left)
        return kHelperFailed;
    log.Say(L"every launcher ended", program);
    return kHelperDone;
}

} // namespace dorvex::setup
