// The shipped backend outside the window, files and HTTP: start-up, boxes, the wait cursor,
// the single-instance mark, the registry, the shell and programs.
#include "platform/win32/platform_win32.h"

#include "platform/win32/late_bound.h"
#include "platform/win32/request_thread.h"

#include <aclapi.h>
#include <commctrl.h>
#include <sddl.h>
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

namespace {

// A SID from its text (LocalFree'd by its owner).
struct SidFromText {
    explicit SidFromText(const wchar_t* text) {
        if (!ConvertStringSidToSidW(text, &sid))
            sid = nullptr;
    }
    ~SidFromText() {
        if (sid)
            LocalFree(sid);
    }
    SidFromText(const SidFromText&) = delete;
    SidFromText& operator=(const SidFromText&) = delete;
    PSID sid = nullptr;
};

// A security descriptor from SDDL text, for the attributes of a new object.
struct SecurityFromText {
    explicit SecurityFromText(const std::wstring& sddl) {
        attributes.nLength = sizeof attributes;
        if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(
                sddl.c_str(), SDDL_REVISION_1, &attributes.lpSecurityDescriptor, nullptr))
            attributes.lpSecurityDescriptor = nullptr;
    }
    ~SecurityFromText() {
        if (attributes.lpSecurityDescriptor)
            LocalFree(attributes.lpSecurityDescriptor);
    }
    SecurityFromText(const SecurityFromText&) = delete;
    SecurityFromText& operator=(const SecurityFromText&) = delete;
    SECURITY_ATTRIBUTES attributes{};
};

// The mapping is 32 bytes of the paging file, read-only: it is only a mark.
HANDLE CreateMark(SECURITY_ATTRIBUTES* security, const std::wstring& name) {
    return CreateFileMappingW(INVALID_HANDLE_VALUE, security, PAGE_READONLY, 0, 32, name.c_str());
}

// The private namespace bound to `where.requiredSid`: made, or opened where another elevated
// launcher made it. Its handle stays open for the life of the process. Null when it can be
// neither; `available` is false where this system has no private namespaces at all (before
// Vista; and Wine, whose boundary descriptors are stubs that return nothing).
HANDLE OpenInstanceNamespace(const InstanceName& where, bool* available) {
    static const late::PrivateNamespaces ns;
    *available = false;
    if (!ns.Present())
        return nullptr;
    HANDLE boundary = ns.createBoundary(Widen(where.boundary).c_str(), 0);
    if (!boundary)
        return nullptr;
    *available = true;
    HANDLE opened = nullptr;
    const SidFromText required(Widen(where.requiredSid).c_str());
    if (required.sid && ns.addSid(&boundary, required.sid)) {
        SecurityFromText security(Widen(where.namespaceSddl));
        if (security.attributes.lpSecurityDescriptor) {
            const std::wstring alias = Widen(where.alias);
            opened = ns.create(&security.attributes, boundary, alias.c_str());
            if (!opened && GetLastError() == ERROR_ALREADY_EXISTS)
                opened = ns.open(boundary, alias.c_str());
        }
    }
    ns.deleteBoundary(boundary);
    return opened;
}

// Whether the object `h` belongs to the administrators or the system: only an elevated
// process (whose objects the Administrators group owns) or the system can make such an owner.
bool OwnedByAdministrators(HANDLE h) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (GetSecurityInfo(h, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                        nullptr, &sd) != ERROR_SUCCESS)
        return false;
    const SidFromText admins(L"BA"), system(L"SY");
    const bool ours = owner && ((admins.sid && EqualSid(owner, admins.sid)) ||
                                (system.sid && EqualSid(owner, system.sid)));
    LocalFree(sd);
    return ours;
}

} // namespace

bool Win32Platform::CreateNamedMapping(const InstanceName& where, bool* gotHandle) {
    // Every handle made here stays open for the life of the process: it is the instance's mark.
    *gotHandle = false;
    bool available = false;
    if (HANDLE ns = OpenInstanceNamespace(where, &available)) {
        (void)ns;
        HANDLE h = CreateMark(nullptr, Widen(where.alias + "\\" + where.name));
        *gotHandle = h != nullptr;
        return h != nullptr && GetLastError() == ERROR_ALREADY_EXISTS;
    }
    if (available)
        return false; // private namespaces exist here but ours cannot be had: go on, unguarded,
                      // rather than under a name anybody may take first
    // No private namespaces: the plain session-wide name, made with the Administrators group as
    // its owner, and an object found under it counts as another launcher only when it is owned
    // likewise. A standard user can still make the name first, but not stop the launcher with it.
    SecurityFromText security(L"O:BAD:P(A;;GA;;;BA)(A;;GA;;;SY)");
    HANDLE h = CreateMark(security.attributes.lpSecurityDescriptor ? &security.attributes : nullptr,
                          Widen(where.name));
    *gotHandle = h != nullptr;
    if (!h || GetLastError() != ERROR_ALREADY_EXISTS)
        return false;
    return OwnedByAdministrators(h);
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

bool Win32Platform::ShellOpen(const std::string& url, ProgramStart how) {
    switch (how) {
    case ProgramStart::Direct:
        return reinterpret_cast<INT_PTR>(late::ShellExecuteW(nullptr, L"open", Widen(url).c_str(),
                                                             nullptr, nullptr, SW_SHOWNORMAL)) > 32;
    case ProgramStart::DesktopShell:
        return HandOver([url] { return OpenUnelevated(url); });
    case ProgramStart::UserTask:
        return HandOver([url] { return OpenPageAsSessionUser(url); });
    }
    return false;
}

bool Win32Platform::HandOver(std::function<bool()> job, ::DWORD budgetMs) {
    std::shared_ptr<RequestThread> thread;
    try {
        thread = RequestThread::ForNextRequest();
    } catch (const CInternetException&) {
        return false; // no thread to run it on
    }
    // Shared with the job, which may outlive this frame when it is late.
    auto handed = std::make_shared<bool>(false);
    return thread->Run([job = std::move(job), handed] { *handed = job(); }, budgetMs,
                       [this](HANDLE done, ::DWORD ms) { return WaitForRequest(done, ms); }) &&
           *handed;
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

bool Win32Platform::StartProgram(const std::string& path, int showCmd, ProgramStart how) {
    if (how == ProgramStart::DesktopShell)
        return HandOver([path, showCmd] { return StartThroughDesktopShell(path, showCmd); });
    if (how == ProgramStart::UserTask)
        return HandOver([path] { return StartAsSessionUser(Widen(path), L""); });
    // The path is the program to run, never a command line to be split at its blanks.
    const std::wstring app = Widen(path);
    std::wstring cmd = L"\"" + app + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = WORD(showCmd);
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(app.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                        &pi))
        return false;
    win::KernelHandle thread(pi.hThread), process(pi.hProcess);
    return true;
}

bool Win32Platform::IsProgramFile(const std::string& path) {
    const ::DWORD attributes = GetFileAttributesW(Widen(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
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
