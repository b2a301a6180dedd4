// The shipped backend outside the window, files and HTTP: start-up, boxes, the wait cursor,
// the single-instance mark, the registry, the shell and programs.
#include "platform/win32/platform_win32.h"

#include "platform/win32/late_bound.h"

#include <commctrl.h>
#include <shellapi.h>
#include <stdlib.h>
#include <vector>

#include "platform/pe_version.h"
#include "platform/win32/scoped_win32.h"

namespace dorvex {

std::wstring Widen(const std::string& s) {
    if (s.empty())
        return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), nullptr, 0);
    std::wstring w(size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), w.data(), n);
    return w;
}

std::string Narrow(const std::wstring& w) {
    if (w.empty())
        return {};
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), s.data(), n, nullptr, nullptr);
    return s;
}

std::string DescribeError(::DWORD code, HMODULE module) {
    wchar_t* text = nullptr;
    const ::DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS |
                          (module ? FORMAT_MESSAGE_FROM_HMODULE : FORMAT_MESSAGE_FROM_SYSTEM);
    const ::DWORD n =
        FormatMessageW(flags, module, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring w = n && text ? std::wstring(text, n) : std::wstring();
    if (text)
        LocalFree(text);
    while (!w.empty() && (w.back() == L'\r' || w.back() == L'\n' || w.back() == L' '))
        w.pop_back();
    return Narrow(w);
}

std::string Win32Platform::AppName() {
    wchar_t buf[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH);
    std::wstring name(buf, n);
    const size_t slash = name.find_last_of(L"\\/");
    if (slash != std::wstring::npos)
        name = name.substr(slash + 1);
    const size_t dot = name.rfind(L'.');
    if (dot != std::wstring::npos)
        name = name.substr(0, dot);
    return Narrow(name);
}

void Win32Platform::InitUserInterface() {
    INITCOMMONCONTROLSEX icc{8, ICC_WIN95_CLASSES};
    late::InitCommonControlsEx(&icc);
}

int Win32Platform::MessageBox(const std::string& text, UINT type) {
    return MessageBoxW(m_hwnd, Widen(text).c_str(), Widen(AppName()).c_str(), type);
}

void Win32Platform::BeginWaitCursor() {
    if (m_waitDepth++ == 0)
        m_savedCursor = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
}

void Win32Platform::EndWaitCursor() {
    if (m_waitDepth > 0 && --m_waitDepth == 0)
        SetCursor(m_savedCursor);
}

bool Win32Platform::CreateNamedMapping(const std::string& name, bool* gotHandle) {
    // The handle stays open for the life of the process: it is the instance's mark.
    HANDLE h =
        CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READONLY, 0, 32, name.c_str());
    *gotHandle = h != nullptr;
    return h != nullptr && GetLastError() == ERROR_ALREADY_EXISTS;
}

UINT Win32Platform::RegisterWindowMessage(const std::string& name) {
    const UINT msg = RegisterWindowMessageA(name.c_str());
    // The launcher runs elevated; Explorer's broadcast comes from a lower integrity level.
    if (msg && m_hwnd)
        late::AllowMessageFromBelow(m_hwnd, msg);
    return msg;
}

std::optional<std::string> Win32Platform::ReadUserString(const std::string& subkey,
                                                         const std::string& value) {
    HKEY opened = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, Widen(subkey).c_str(), 0, KEY_QUERY_VALUE, &opened) !=
        ERROR_SUCCESS)
        return std::nullopt;
    const win::RegistryKey owner(opened);
    const HKEY key = owner.get();
    const std::wstring name = Widen(value);
    // Read whole, however long the path.
    for (int attempt = 0; attempt < 4; ++attempt) {
        ::DWORD type = 0, bytes = 0;
        if (RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS ||
            (type != REG_SZ && type != REG_EXPAND_SZ))
            return std::nullopt;
        std::wstring buf(bytes / sizeof(wchar_t) + 1, L'\0');
        ::DWORD got = ::DWORD(buf.size() * sizeof(wchar_t));
        const LONG rc = RegQueryValueExW(key, name.c_str(), nullptr, &type,
                                         reinterpret_cast<BYTE*>(buf.data()), &got);
        if (rc == ERROR_MORE_DATA)
            continue; // it grew in between
        if (rc != ERROR_SUCCESS)
            return std::nullopt;
        buf.resize(got / sizeof(wchar_t));
        while (!buf.empty() && buf.back() == L'\0')
            buf.pop_back();
        return Narrow(buf);
    }
    return std::nullopt;
}

bool Win32Platform::ShellOpen(const std::string& url) {
    // With the user's rights through the desktop's shell where there is one; otherwise the
    // plain call, whose browser inherits the launcher's elevation.
    if (OpenUnelevated(url))
        return true;
    return reinterpret_cast<INT_PTR>(late::ShellExecuteA(nullptr, "open", url.c_str(), nullptr,
                                                         nullptr, SW_SHOWNORMAL)) > 32;
}

bool Win32Platform::IsElevated() {
    HANDLE raw = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw))
        return true; // unknown: take the careful side, and start nothing with this token
    const win::KernelHandle token(raw);
    TOKEN_ELEVATION elevation{};
    ::DWORD size = 0;
    if (!GetTokenInformation(token.get(), TokenElevation, &elevation, sizeof elevation, &size))
        return true;
    return elevation.TokenIsElevated != 0;
}

namespace {

// NB: a restricted copy of our own token rather than a Safer level: the same "normal user"
// that Safer computes (administrators deny-only, every privilege but change-notify removed),
// but made by one documented call that the system has had since Windows 2000 and that Wine
// implements; a restricted version of the caller's own token is one CreateProcessAsUser
// accepts without SE_ASSIGNPRIMARYTOKEN_NAME. Its integrity level is then set to medium, the
// user's, so that the program cannot send input to elevated windows either.
win::KernelHandle NormalUserToken() {
    HANDLE raw = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_DUPLICATE | TOKEN_QUERY | TOKEN_ASSIGN_PRIMARY,
                          &raw))
        return {};
    const win::KernelHandle own(raw);
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID admins = nullptr;
    if (!AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0,
                                  0, 0, 0, 0, 0, &admins))
        return {};
    SID_AND_ATTRIBUTES denyOnly{admins, 0};
    HANDLE restricted = nullptr;
    const BOOL made = CreateRestrictedToken(own.get(), DISABLE_MAX_PRIVILEGE, 1, &denyOnly, 0,
                                            nullptr, 0, nullptr, &restricted);
    FreeSid(admins);
    if (!made)
        return {};
    win::KernelHandle token(restricted);
    SID_IDENTIFIER_AUTHORITY label = SECURITY_MANDATORY_LABEL_AUTHORITY;
    PSID medium = nullptr;
    if (!AllocateAndInitializeSid(&label, 1, SECURITY_MANDATORY_MEDIUM_RID, 0, 0, 0, 0, 0, 0, 0,
                                  &medium))
        return {};
    TOKEN_MANDATORY_LABEL integrity{{medium, SE_GROUP_INTEGRITY}};
    const BOOL lowered = SetTokenInformation(token.get(), TokenIntegrityLevel, &integrity,
                                             sizeof integrity + GetLengthSid(medium));
    FreeSid(medium);
    if (!lowered)
        return {};
    return token;
}

} // namespace

bool Win32Platform::StartProgram(const std::string& path, int showCmd, ProgramStart how) {
    if (how == ProgramStart::DesktopShell)
        return StartThroughDesktopShell(path, showCmd);
    // The path is the program to run, never a command line to be split at its blanks.
    const std::wstring app = Widen(path);
    std::wstring cmd = L"\"" + app + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = WORD(showCmd);
    PROCESS_INFORMATION pi{};
    if (how == ProgramStart::Direct) {
        if (!CreateProcessW(app.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                            &si, &pi))
            return false;
    } else {
        const win::KernelHandle token = NormalUserToken();
        if (!token || !CreateProcessAsUserW(token.get(), app.c_str(), cmd.data(), nullptr, nullptr,
                                            FALSE, 0, nullptr, nullptr, &si, &pi))
            return false;
    }
    win::KernelHandle thread(pi.hThread), process(pi.hProcess);
    return true;
}

int Win32Platform::GetSystemMetrics(int index) {
    return ::GetSystemMetrics(index);
}
COLORREF Win32Platform::GetSysColor(int index) {
    return ::GetSysColor(index);
}

bool Win32Platform::HighContrast() {
    HIGHCONTRASTW hc{};
    hc.cbSize = sizeof hc;
    return SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof hc, &hc, 0) &&
           (hc.dwFlags & HCF_HIGHCONTRASTON) != 0;
}

} // namespace dorvex
