// DorvexSetupHelper.exe: what the installer asks of the system and cannot say in its own
// script. The installer runs it elevated from its private plug-in folder, through nsExec, and
// reads its exit code (install_folder.h); what it did and why goes to standard output, which
// nsExec puts in the installer's details.
//
//   DorvexSetupHelper.exe protect-folder DIR
//       Makes DIR (C:\VALMOR or D:\VALMOR) a folder only administrators can change, whether
//       or not it existed: created with the launcher's folder rights, or taken over (owner
//       Administrators, the protected rights, everything inside reset to inherit them).
//       Refuses a link, a volume without access lists and a file in the folder's place, and
//       then changes nothing.
//
//   DorvexSetupHelper.exe close-launchers PROGRAM SECONDS
//       Ends every process whose image is PROGRAM (the install folder's DorvexLauncher.exe), in
//       any session: first by asking each of its windows to close (the launcher takes its tray
//       icon away; a box it shows goes, and the launcher with it), then, for any still running
//       after SECONDS, by ending it. Exit 0 once none runs.
//
//   DorvexSetupHelper.exe remove-after PID FILE FOLDER
//       Waits (at most a minute) for process PID to end, then deletes FILE and removes FOLDER if
//       it is empty: what an uninstaller running from FOLDER cannot do for itself where its
//       running program cannot be renamed away. Deletes its own copy at the next restart.
// NB: the launcher's headers before <windows.h>, whose macros would rewrite their names.
#include "install_folder.h"
#include "net/install_dir.h"

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace dorvex::setup;

void Say(const wchar_t* what, const std::wstring& path, DWORD error = 0) {
    if (error)
        std::wprintf(L"%ls: %ls (error %lu)\n", what, path.c_str(),
                     static_cast<unsigned long>(error));
    else
        std::wprintf(L"%ls: %ls\n", what, path.c_str());
    std::fflush(stdout);
}

class Handle {
public:
    explicit Handle(HANDLE h) : m_h(h) {}
    ~Handle() {
        if (m_h != INVALID_HANDLE_VALUE)
            CloseHandle(m_h);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return m_h; }
    explicit operator bool() const { return m_h != INVALID_HANDLE_VALUE; }

private:
    HANDLE m_h;
};

// Administrators may take over what a user made, whatever its access list says.
void EnablePrivileges() {
    HANDLE raw = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &raw))
        return;
    const Handle token(raw);
    for (const wchar_t* name : {SE_TAKE_OWNERSHIP_NAME, SE_RESTORE_NAME, SE_BACKUP_NAME}) {
        TOKEN_PRIVILEGES p{};
        p.PrivilegeCount = 1;
        p.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        if (LookupPrivilegeValueW(nullptr, name, &p.Privileges[0].Luid))
            AdjustTokenPrivileges(token.get(), FALSE, &p, 0, nullptr, nullptr);
    }
}

// Opens the object itself, never what a link leads to, with the rights to change its owner
// and access list whatever they are now.
HANDLE OpenForTakeOver(const std::wstring& path) {
    return CreateFileW(path.c_str(), READ_CONTROL | WRITE_DAC | WRITE_OWNER | FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                       nullptr);
}

bool VolumeKeepsAcls(const std::wstring& path) {
    wchar_t root[MAX_PATH];
    DWORD flags = 0;
    return GetVolumePathNameW(path.c_str(), root, MAX_PATH) &&
           GetVolumeInformationW(root, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0) &&
           (flags & FILE_PERSISTENT_ACLS);
}

FolderFacts Facts(HANDLE h, const std::wstring& path) {
    FolderFacts f;
    f.volumeKeepsAcls = VolumeKeepsAcls(path);
    if (h == INVALID_HANDLE_VALUE)
        return f;
    BY_HANDLE_FILE_INFORMATION info{};
    f.exists = true;
    if (GetFileInformationByHandle(h, &info)) {
        f.isDirectory = info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
        f.isReparsePoint = info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT;
    }
    return f;
}

struct Sid {
    PSID sid = nullptr;
    Sid() {
        SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
        AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0,
                                 0, 0, 0, 0, &sid);
    }
    ~Sid() {
        if (sid)
            FreeSid(sid);
    }
};

// Every file and folder below `folder` gets Administrators as owner and no access list of its
// own: only what it inherits from the install folder. Links inside are changed themselves and
// never followed. NB: by the time this runs, the folder's own rights are set, so nobody but an
// administrator can add or rename an entry here while it walks.
bool ResetContents(const std::wstring& folder, PSID admins, PACL empty) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_FILE_NOT_FOUND;
    bool ok = true;
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..")
            continue;
        const std::wstring path = folder + L"\\" + name;
        const Handle h(OpenForTakeOver(path));
        const FolderFacts f = Facts(h.get(), path);
        const DWORD rc =
            h ? SetSecurityInfo(h.get(), SE_FILE_OBJECT,
                                OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION |
                                    UNPROTECTED_DACL_SECURITY_INFORMATION,
                                admins, nullptr, empty, nullptr)
              : GetLastError();
        if (rc != ERROR_SUCCESS) {
            Say(L"cannot reset the rights of", path, rc);
            ok = false;
        } else if (f.isDirectory && !f.isReparsePoint) {
            ok = ResetContents(path, admins, empty) && ok;
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return ok;
}

int ProtectFolder(const std::wstring& dir) {
    EnablePrivileges();
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(dorvex::kInstallDirSddl,
                                                              SDDL_REVISION_1, &sd, nullptr)) {
        Say(L"the folder's rights are not valid", dir, GetLastError());
        return kHelperFailed;
    }
    struct Free {
        PSECURITY_DESCRIPTOR p;
        ~Free() { LocalFree(p); }
    } freeSd{sd};

    Handle h(OpenForTakeOver(dir));
    if (!h) {
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
            Say(L"cannot open", dir, error);
            return kHelperFailed;
        }
    }
    const FolderFacts facts = Facts(h.get(), dir);
    const FolderAction action = DecideInstallFolder(facts);
    switch (action) {
    case FolderAction::RefuseReparsePoint:
        Say(L"refused, a link to another place", dir);
        return ExitFor(action);
    case FolderAction::RefuseNoAcls:
        Say(L"refused, the volume keeps no access lists (FAT or exFAT)", dir);
        return ExitFor(action);
    case FolderAction::RefuseNotAFolder:
        Say(L"refused, a file stands in the folder's place", dir);
        return ExitFor(action);
    case FolderAction::Create: {
        SECURITY_ATTRIBUTES sa{sizeof sa, sd, FALSE};
        if (CreateDirectoryW(dir.c_str(), &sa)) {
            Say(L"created with protected rights", dir);
            return kHelperDone;
        }
        // Someone made it in between: it is taken over like any existing folder.
        if (GetLastError() != ERROR_ALREADY_EXISTS) {
            Say(L"cannot create", dir, GetLastError());
            return kHelperFailed;
        }
        return ProtectFolder(dir);
    }
    case FolderAction::Protect:
        break;
    }

    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted);
    const Sid admins;
    DWORD rc = SetSecurityInfo(h.get(), SE_FILE_OBJECT,
                               OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION |
                                   PROTECTED_DACL_SECURITY_INFORMATION,
                               admins.sid, nullptr, dacl, nullptr);
    if (rc != ERROR_SUCCESS) {
        Say(L"cannot set the folder's rights", dir, rc);
        return kHelperFailed;
    }
    ACL empty{};
    InitializeAcl(&empty, sizeof empty, ACL_REVISION);
    if (!ResetContents(dir, admins.sid, &empty))
        return kHelperFailed;
    Say(L"taken over with protected rights", dir);
    return kHelperDone;
}

// The full image path of a process, or empty where it cannot be read.
std::wstring ImageOf(HANDLE process) {
    wchar_t image[32768];
    DWORD size = 32768;
    return QueryFullProcessImageNameW(process, 0, image, &size) ? std::wstring(image, size)
                                                                : std::wstring();
}

// Two paths name the same file: compared by the system's full, long form, without case.
bool SameFile(const std::wstring& a, const std::wstring& b) {
    auto canonical = [](const std::wstring& p) {
        wchar_t full[32768], longer[32768];
        if (!GetFullPathNameW(p.c_str(), 32768, full, nullptr))
            return p;
        const DWORD n = GetLongPathNameW(full, longer, 32768);
        return n && n < 32768 ? std::wstring(longer) : std::wstring(full);
    };
    return CompareStringOrdinal(canonical(a).c_str(), -1, canonical(b).c_str(), -1, TRUE) ==
           CSTR_EQUAL;
}

struct Running {
    DWORD pid;
    HANDLE process;
};

BOOL CALLBACK AskToClose(HWND hwnd, LPARAM param) {
    const auto& running = *reinterpret_cast<std::vector<Running>*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    for (const Running& r : running)
        if (r.pid == pid)
            PostMessageW(hwnd, WM_CLOSE, 0, 0);
    return TRUE;
}

int CloseLaunchers(const std::wstring& program, DWORD seconds) {
    std::vector<Running> running;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE) {
        Say(L"cannot list the processes", program, GetLastError());
        return kHelperFailed;
    }
    PROCESSENTRY32W e{};
    e.dwSize = sizeof e;
    for (BOOL ok = Process32FirstW(snap, &e); ok; ok = Process32NextW(snap, &e)) {
        if (e.th32ProcessID == GetCurrentProcessId() || e.th32ProcessID == 0)
            continue;
        HANDLE p = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE | PROCESS_TERMINATE,
                               FALSE, e.th32ProcessID);
        if (!p)
            continue;
        if (SameFile(ImageOf(p), program)) {
            running.push_back({e.th32ProcessID, p});
            std::wprintf(L"running: process %lu\n", static_cast<unsigned long>(e.th32ProcessID));
        } else {
            CloseHandle(p);
        }
    }
    CloseHandle(snap);
    if (running.empty()) {
        Say(L"no launcher runs", program);
        return kHelperDone;
    }
    // Windows of this session only; a launcher in another session is ended below.
    EnumWindows(&AskToClose, reinterpret_cast<LPARAM>(&running));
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
        std::wprintf(L"ending process %lu, which did not close\n",
                     static_cast<unsigned long>(r.pid));
        TerminateProcess(r.process, 1);
        if (WaitForSingleObject(r.process, 5000) != WAIT_OBJECT_0) {
            std::wprintf(L"process %lu did not end\n", static_cast<unsigned long>(r.pid));
            left = true;
        }
    }
    for (const Running& r : running)
        CloseHandle(r.process);
    std::fflush(stdout);
    if (left)
        return kHelperFailed;
    Say(L"every launcher ended", program);
    return kHelperDone;
}

int RemoveAfter(DWORD pid, const std::wstring& file, const std::wstring& folder) {
    if (HANDLE p = OpenProcess(SYNCHRONIZE, FALSE, pid)) {
        WaitForSingleObject(p, 60000);
        CloseHandle(p);
    }
    for (int i = 0; i < 20 && !DeleteFileW(file.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND;
         ++i)
        Sleep(250);
    RemoveDirectoryW(folder.c_str());
    wchar_t self[MAX_PATH];
    if (GetModuleFileNameW(nullptr, self, MAX_PATH))
        MoveFileExW(self, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    return GetFileAttributesW(file.c_str()) == INVALID_FILE_ATTRIBUTES ? kHelperDone
                                                                       : kHelperFailed;
}

} // namespace

int wmain() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv && argc == 3 && std::wstring(argv[1]) == L"protect-folder")
        return ProtectFolder(argv[2]);
    if (argv && argc == 4 && std::wstring(argv[1]) == L"close-launchers")
        return CloseLaunchers(argv[2], DWORD(_wtoi(argv[3])));
    if (argv && argc == 5 && std::wstring(argv[1]) == L"remove-after")
        return RemoveAfter(DWORD(_wtoi(argv[2])), argv[3], argv[4]);
    std::printf("usage: DorvexSetupHelper protect-folder DIR\n"
                "       DorvexSetupHelper close-launchers PROGRAM SECONDS\n"
                "       DorvexSetupHelper remove-after PID FILE FOLDER\n");
    return kHelperUsage;
}
