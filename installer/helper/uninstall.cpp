// The uninstaller: this helper, installed as the install folder's uninstall.exe. It runs in
// place and returns only when it is done, however a fleet tool starts it
// (QuietUninstallString, UninstallString with /S appended, or uninstall.exe /S from the folder):
// nothing is copied to a temporary folder and run from there. Exit codes as the installer's:
// 0 done, 3010 a file in use is deleted at the next restart, 1618 another install runs, 1602
// cancelled by a person, 1603 any other failure (the log says what).
#include "install_folder.h"
#include "setup_win.h"

#include <shlobj.h>

namespace dorvex::setup {

namespace {

std::wstring SystemFolder() {
    wchar_t folder[MAX_PATH];
    const UINT n = GetSystemDirectoryW(folder, MAX_PATH);
    return n && n < MAX_PATH ? std::wstring(folder, n) : L"C:\\Windows\\System32";
}

// Starts a program of the system folder without a window and waits for it.
DWORD RunSystemProgram(const std::wstring& program, const std::wstring& args, bool wait) {
    const std::wstring path = SystemFolder() + L"\\" + program;
    std::wstring line = L"\"" + path + L"\" " + args;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(path.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                        nullptr, SystemFolder().c_str(), &si, &pi))
        return GetLastError();
    CloseHandle(pi.hThread);
    DWORD code = 0;
    if (wait) {
        WaitForSingleObject(pi.hProcess, 60000);
        GetExitCodeProcess(pi.hProcess, &code);
    }
    CloseHandle(pi.hProcess);
    return code;
}

void Box(bool silent, const std::wstring& text, UINT icon) {
    if (!silent)
        MessageBoxW(nullptr, text.c_str(), L"DorvexLauncher", MB_OK | icon);
}

} // namespace

int Uninstall(const std::vector<std::wstring>& args) {
    bool silent = false;
    std::wstring joined;
    for (size_t i = 1; i < args.size(); ++i) {
        if (CompareStringOrdinal(args[i].c_str(), -1, L"/S", -1, TRUE) == CSTR_EQUAL)
            silent = true;
        joined += (i > 1 ? L" " : L"") + args[i];
    }
    Log log(DefaultLogPath());
    const std::wstring self = SelfPath();
    const size_t slash = self.find_last_of(L'\\');
    const std::wstring folder = slash == std::wstring::npos ? L"" : self.substr(0, slash);
    log.Say(L"uninstall started", L"from " + folder + L": " + joined);

    switch (TakeSetupMutex()) {
    case MutexAction::InstallRunning:
        log.Say(L"refused", L"another install or uninstall of DorvexLauncher is running (exit "
                            L"1618)");
        Box(silent, L"DorvexLauncher의 다른 설치 또는 제거가 진행 중입니다.", MB_ICONSTOP);
        return 1618;
    case MutexAction::Squatted:
        log.Say(L"the setup mutex Global\\DorvexLauncherSetup is held by a program that is "
                L"not an installer (not an administrator's): ignored",
                L"");
        break;
    case MutexAction::Proceed:
        break;
    }
    // Only an installed uninstaller removes anything: its folder is C:\VALMOR or D:\VALMOR.
    const bool ours =
        CompareStringOrdinal(folder.c_str(), -1, L"C:\\VALMOR", -1, TRUE) == CSTR_EQUAL ||
        CompareStringOrdinal(folder.c_str(), -1, L"D:\\VALMOR", -1, TRUE) == CSTR_EQUAL;
    if (!ours) {
        log.Say(L"failed: not an installed uninstaller (exit 1603)", folder);
        Box(silent, L"설치된 제거 프로그램이 아닙니다: " + folder, MB_ICONSTOP);
        return 1603;
    }
    if (!silent && MessageBoxW(nullptr, L"DorvexLauncher를 제거하시겠습니까?", L"DorvexLauncher",
                               MB_YESNO | MB_ICONQUESTION) != IDYES) {
        log.Say(L"cancelled by the user (exit 1602)", L"");
        return 1602;
    }

    CloseLaunchers(log, folder + L"\\DorvexLauncher.exe", 10);
    int result = 0;
    std::wstring left;
    auto remove = [&](const std::wstring& path) {
        if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
            return;
        if (DeleteFileW(path.c_str())) {
            log.Say(L"deleted", path);
        } else if (MoveFileExW(path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) {
            result = 3010;
            log.Say(L"in use: deleted at the next restart (exit 3010)", path);
        } else {
            left += L" " + path;
            log.Say(L"cannot delete, nor at the next restart", path, GetLastError());
        }
    };
    for (const wchar_t* name : {L"DorvexLauncher.exe", L"DorvexManager.ini", L"LauncherLoader.exe",
                                L"DorvexLauncher.exe.new", L"uninstall.exe.new"})
        remove(folder + L"\\" + name);
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\~dorvex-*.tmp").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do
            remove(folder + L"\\" + found.cFileName);
        while (FindNextFileW(search, &found));
        FindClose(search);
    }
    wchar_t programs[MAX_PATH];
    if (SHGetFolderPathW(nullptr, CSIDL_COMMON_PROGRAMS, nullptr, 0, programs) == S_OK)
        DeleteFileW((std::wstring(programs) + L"\\DorvexLauncher.lnk").c_str());
    const DWORD tasks = RunSystemProgram(L"schtasks.exe", L"/Delete /TN DorvexLauncher /F", true);
    log.Say(L"logon task DorvexLauncher removed, if there was one",
            L"schtasks " + std::to_wstring(tasks));

    // This program cannot delete itself while it runs, but Windows lets a running program be
    // renamed: into a new folder of administrators only, beside the install folder (the same
    // drive), and both are deleted at the next restart. NB: nothing is left to run it from a
    // folder a user can write; and Wine's command interpreter cannot be trusted to remove it
    // after this process ends (its rd in a loop reports success and deletes nothing, measured).
    const SecurityDescriptor sd(kAsideSddl);
    const std::wstring away = NewProtectedFolder(folder + L".removed-", sd);
    bool moved = false;
    if (!away.empty()) {
        const std::wstring parked = away + L"\\uninstall.exe";
        moved = MoveFileExW(self.c_str(), parked.c_str(), 0);
        if (moved) {
            MoveFileExW(parked.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
            MoveFileExW(away.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
            log.Say(L"this uninstaller's own program is moved out of the folder, and deleted at "
                    L"the next restart",
                    parked);
        } else {
            RemoveDirectoryW(away.c_str());
        }
    }
    if (!moved)
        remove(self);
    if (!RemoveDirectoryW(folder.c_str()) && result == 3010)
        MoveFileExW(folder.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    if (!left.empty()) {
        // The entry stays while something of ours is left that nothing will remove: it is the
        // way to try again.
        log.Say(L"failed: files of DorvexLauncher cannot be deleted (exit 1603)", left);
        Box(silent, L"DorvexLauncher의 파일을 지울 수 없습니다:" + left, MB_ICONSTOP);
        return 1603;
    }
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE,
                      L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall", 0,
                      KEY_ALL_ACCESS | KEY_WOW64_32KEY, &key) == ERROR_SUCCESS) {
        RegDeleteKeyW(key, L"DorvexLauncher");
        RegCloseKey(key);
    }
    log.Say(L"Apps & features entry removed", L"");
    log.Say(L"done", L"exit " + std::to_wstring(result));
    return result;
}

} // namespace dorvex::setup
