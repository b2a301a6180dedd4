// System functions whose DLLs are loaded from the system folder at their first call, never at
// process start:
//  - wininet, msimg32 and comctl32 are not among Windows' known DLLs. Imported at load time,
//    they would be looked for in the exe's own folder first, before the first line of WinMain
//    could say otherwise, and a copy planted beside the elevated launcher would run as
//    administrator. Only known DLLs (kernel32, user32, gdi32, advapi32, msvcrt) are imported;
//    tests/release checks that.
//  - shell32, ole32, oleaut32, wtsapi32, version, wintrust, crypt32 and imagehlp are needed
//    only after the first paint (a click, the tray, a loader download), and would lengthen
//    every start.
// The backend does not link their import libraries, so a direct call to one of them fails at
// link time.
#pragma once

#include "platform/win32/platform_win32.h"

#include <commctrl.h>
#include <imagehlp.h>
#include <oleauto.h>
#include <shellapi.h>
#include <softpub.h>
#include <string>
#include <wincrypt.h>
#include <wininet.h>
#include <wintrust.h>
#include <wtsapi32.h>

namespace dorvex::late {

// The oldest Windows the launcher starts on is Windows 7 SP1 without updates (README,
// "Install on Windows"). Functions that came later, or only with an update, are resolved here
// at run time with a fallback; src/platform/win32/imports.txt lists what the exe may import.

// A function of a DLL that is loaded already (kernel32, user32), or null where this Windows
// has none.
template <typename Fn> Fn* Find(const wchar_t* dll, const char* name) {
    HMODULE module = GetModuleHandleW(dll);
    return module ? reinterpret_cast<Fn*>(reinterpret_cast<void*>(GetProcAddress(module, name)))
                  : nullptr;
}

// The DLL from the system folder, by full path where LOAD_LIBRARY_SEARCH_SYSTEM32 is unknown
// (Windows 7 without KB2533623 refuses the flag as an invalid parameter). NB: never by its bare
// name there: SetDllDirectoryW(L"") takes only the current folder out of the search, not the
// exe's own. LOAD_WITH_ALTERED_SEARCH_PATH makes what the DLL imports in turn come from its
// folder, the system's, first.
inline HMODULE LoadSystemDll(const wchar_t* dll) {
    if (HMODULE m = LoadLibraryExW(dll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32))
        return m;
    wchar_t folder[MAX_PATH];
    const UINT n = GetSystemDirectoryW(folder, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return nullptr;
    return LoadLibraryExW((std::wstring(folder, n) + L"\\" + dll).c_str(), nullptr,
                          LOAD_WITH_ALTERED_SEARCH_PATH);
}

template <typename Fn> Fn* Load(const wchar_t* dll, const char* name) {
    HMODULE module = LoadSystemDll(dll);
    return module ? reinterpret_cast<Fn*>(reinterpret_cast<void*>(GetProcAddress(module, name)))
                  : nullptr;
}

// Loaded DLLs come from the system folder only: SetDefaultDllDirectories where there is one
// (Windows 8, or 7 with KB2533623); elsewhere the current folder at least leaves the search
// path (the exe's folder stays in it, which is why every DLL this backend loads itself is
// loaded by full path, LoadSystemDll).
inline void LoadFromSystemFolderOnly() {
    using SetDefault = BOOL WINAPI(::DWORD);
    if (auto* f = Find<SetDefault>(L"kernel32.dll", "SetDefaultDllDirectories"))
        f(LOAD_LIBRARY_SEARCH_SYSTEM32);
    else
        SetDllDirectoryW(L"");
}

// Lets a registered message from a process of lower integrity through to `hwnd` (Windows 7);
// Vista has only the process-wide filter.
inline void AllowMessageFromBelow(HWND hwnd, ::UINT msg) {
    using PerWindow = BOOL WINAPI(HWND, ::UINT, ::DWORD, void*);
    using PerProcess = BOOL WINAPI(::UINT, ::DWORD);
    if (auto* f = Find<PerWindow>(L"user32.dll", "ChangeWindowMessageFilterEx"))
        f(hwnd, msg, MSGFLT_ALLOW, nullptr);
    else if (auto* g = Find<PerProcess>(L"user32.dll", "ChangeWindowMessageFilter"))
        g(msg, MSGFLT_ADD);
}

// Private namespaces (Windows Vista). Null where this Windows has none.
struct PrivateNamespaces {
    using CreateBoundary = HANDLE WINAPI(LPCWSTR, ULONG);
    using AddSid = BOOL WINAPI(HANDLE*, PSID);
    using DeleteBoundary = VOID WINAPI(HANDLE);
    using CreateNs = HANDLE WINAPI(LPSECURITY_ATTRIBUTES, LPVOID, LPCWSTR);
    using OpenNs = HANDLE WINAPI(LPVOID, LPCWSTR);
    CreateBoundary* createBoundary =
        Find<CreateBoundary>(L"kernel32.dll", "CreateBoundaryDescriptorW");
    AddSid* addSid = Find<AddSid>(L"kernel32.dll", "AddSIDToBoundaryDescriptor");
    DeleteBoundary* deleteBoundary =
        Find<DeleteBoundary>(L"kernel32.dll", "DeleteBoundaryDescriptor");
    CreateNs* create = Find<CreateNs>(L"kernel32.dll", "CreatePrivateNamespaceW");
    OpenNs* open = Find<OpenNs>(L"kernel32.dll", "OpenPrivateNamespaceW");
    bool Present() const { return createBoundary && addSid && deleteBoundary && create && open; }
};

// Each wrapper resolves its function once; a missing one behaves as a failing call.
#define DORVEX_LATE(dll, fn) static auto* const f = Load<decltype(::fn)>(dll, #fn)

inline HRESULT CoInitializeEx(void* reserved, ::DWORD flags) {
    DORVEX_LATE(L"ole32.dll", CoInitializeEx);
    return f ? f(reserved, flags) : E_FAIL;
}
inline void CoUninitialize() {
    DORVEX_LATE(L"ole32.dll", CoUninitialize);
    if (f)
        f();
}
inline HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, ::DWORD context, REFIID iid,
                                void** out) {
    DORVEX_LATE(L"ole32.dll", CoCreateInstance);
    return f ? f(clsid, outer, context, iid, out) : E_FAIL;
}
inline BSTR SysAllocString(const OLECHAR* s) {
    DORVEX_LATE(L"oleaut32.dll", SysAllocString);
    return f ? f(s) : nullptr;
}
inline void SysFreeString(BSTR s) {
    DORVEX_LATE(L"oleaut32.dll", SysFreeString);
    if (f)
        f(s);
}
inline void VariantInit(VARIANT* v) {
    DORVEX_LATE(L"oleaut32.dll", VariantInit);
    if (f)
        f(v);
}
inline HRESULT VariantClear(VARIANT* v) {
    DORVEX_LATE(L"oleaut32.dll", VariantClear);
    return f ? f(v) : E_FAIL;
}
inline HINSTANCE ShellExecuteW(HWND hwnd, LPCWSTR verb, LPCWSTR file, LPCWSTR params, LPCWSTR dir,
                               int show) {
    DORVEX_LATE(L"shell32.dll", ShellExecuteW);
    return f ? f(hwnd, verb, file, params, dir, show) : nullptr;
}

// The user signed in to a session (wtsapi32, not a known DLL): who a task for that session's
// desktop runs as.
inline BOOL WTSQuerySessionInformationW(HANDLE server, ::DWORD session, WTS_INFO_CLASS what,
                                        LPWSTR* out, ::DWORD* bytes) {
    DORVEX_LATE(L"wtsapi32.dll", WTSQuerySessionInformationW);
    return f ? f(server, session, what, out, bytes) : FALSE;
}
inline void WTSFreeMemory(void* p) {
    DORVEX_LATE(L"wtsapi32.dll", WTSFreeMemory);
    if (f)
        f(p);
}
inline BOOL Shell_NotifyIconW(::DWORD op, NOTIFYICONDATAW* data) {
    DORVEX_LATE(L"shell32.dll", Shell_NotifyIconW);
    return f ? f(op, data) : FALSE;
}
inline ::DWORD GetFileVersionInfoSizeW(LPCWSTR path, LPDWORD handle) {
    DORVEX_LATE(L"version.dll", GetFileVersionInfoSizeW);
    return f ? f(path, handle) : 0;
}
inline BOOL GetFileVersionInfoW(LPCWSTR path, ::DWORD handle, ::DWORD size, void* data) {
    DORVEX_LATE(L"version.dll", GetFileVersionInfoW);
    return f ? f(path, handle, size, data) : FALSE;
}
inline BOOL VerQueryValueW(const void* block, LPCWSTR sub, void** out, PUINT len) {
    DORVEX_LATE(L"version.dll", VerQueryValueW);
    return f ? f(block, sub, out, len) : FALSE;
}

// Signatures: wintrust and crypt32, needed only when a loader is downloaded.
inline LONG WinVerifyTrust(HWND hwnd, GUID* action, void* data) {
    DORVEX_LATE(L"wintrust.dll", WinVerifyTrust);
    return f ? f(hwnd, action, data) : TRUST_E_PROVIDER_UNKNOWN;
}
inline BOOL CryptQueryObject(::DWORD type, const void* object, ::DWORD content, ::DWORD format,
                             ::DWORD flags, ::DWORD* encoding, ::DWORD* contentType,
                             ::DWORD* formatType, HCERTSTORE* store, HCRYPTMSG* msg,
                             const void** context) {
    DORVEX_LATE(L"crypt32.dll", CryptQueryObject);
    return f ? f(type, object, content, format, flags, encoding, contentType, formatType, store,
                 msg, context)
             : FALSE;
}
inline BOOL CryptMsgGetParam(HCRYPTMSG msg, ::DWORD param, ::DWORD index, void* data,
                             ::DWORD* size) {
    DORVEX_LATE(L"crypt32.dll", CryptMsgGetParam);
    return f ? f(msg, param, index, data, size) : FALSE;
}
inline BOOL CryptMsgClose(HCRYPTMSG msg) {
    DORVEX_LATE(L"crypt32.dll", CryptMsgClose);
    return f ? f(msg) : FALSE;
}
inline PCCERT_CONTEXT CertFindCertificateInStore(HCERTSTORE store, ::DWORD encoding, ::DWORD flags,
                                                 ::DWORD type, const void* para,
                                                 PCCERT_CONTEXT previous) {
    DORVEX_LATE(L"crypt32.dll", CertFindCertificateInStore);
    return f ? f(store, encoding, flags, type, para, previous) : nullptr;
}
inline ::DWORD CertGetNameStringW(PCCERT_CONTEXT cert, ::DWORD type, ::DWORD flags, void* para,
                                  LPWSTR name, ::DWORD size) {
    DORVEX_LATE(L"crypt32.dll", CertGetNameStringW);
    return f ? f(cert, type, flags, para, name, size) : 0;
}
inline BOOL CertFreeCertificateContext(PCCERT_CONTEXT cert) {
    DORVEX_LATE(L"crypt32.dll", CertFreeCertificateContext);
    return f ? f(cert) : FALSE;
}
inline BOOL CertCloseStore(HCERTSTORE store, ::DWORD flags) {
    DORVEX_LATE(L"crypt32.dll", CertCloseStore);
    return f ? f(store, flags) : FALSE;
}

inline BOOL ImageGetCertificateData(HANDLE file, ::DWORD index, LPWIN_CERTIFICATE certificate,
                                    PDWORD length) {
    DORVEX_LATE(L"imagehlp.dll", ImageGetCertificateData);
    return f ? f(file, index, certificate, length) : FALSE;
}

// The window: common controls (the dialog's look) and the skins' transparent drawing.
inline BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* icc) {
    DORVEX_LATE(L"comctl32.dll", InitCommonControlsEx);
    return f ? f(icc) : FALSE;
}
inline BOOL TransparentBlt(HDC dest, int x, int y, int cx, int cy, HDC src, int sx, int sy, int scx,
                           int scy, ::UINT transparent) {
    DORVEX_LATE(L"msimg32.dll", TransparentBlt);
    return f ? f(dest, x, y, cx, cy, src, sx, sy, scx, scy, transparent) : FALSE;
}

// HTTP. Error texts come from wininet's own message table, once it is loaded.
inline HINTERNET InternetOpenA(LPCSTR agent, ::DWORD access, LPCSTR proxy, LPCSTR bypass,
                               ::DWORD flags) {
    DORVEX_LATE(L"wininet.dll", InternetOpenA);
    if (!f)
        SetLastError(ERROR_MOD_NOT_FOUND);
    return f ? f(agent, access, proxy, bypass, flags) : nullptr;
}
inline HINTERNET InternetOpenUrlA(HINTERNET session, LPCSTR url, LPCSTR headers, ::DWORD length,
                                  ::DWORD flags, DWORD_PTR context) {
    DORVEX_LATE(L"wininet.dll", InternetOpenUrlA);
    return f ? f(session, url, headers, length, flags, context) : nullptr;
}
inline BOOL HttpQueryInfoA(HINTERNET file, ::DWORD level, void* buffer, ::DWORD* length,
                           ::DWORD* index) {
    DORVEX_LATE(L"wininet.dll", HttpQueryInfoA);
    return f ? f(file, level, buffer, length, index) : FALSE;
}
inline BOOL InternetQueryDataAvailable(HINTERNET file, ::DWORD* available, ::DWORD flags,
                                       DWORD_PTR context) {
    DORVEX_LATE(L"wininet.dll", InternetQueryDataAvailable);
    return f ? f(file, available, flags, context) : FALSE;
}
inline BOOL InternetReadFile(HINTERNET file, void* buffer, ::DWORD size, ::DWORD* read) {
    DORVEX_LATE(L"wininet.dll", InternetReadFile);
    return f ? f(file, buffer, size, read) : FALSE;
}
inline BOOL InternetCloseHandle(HINTERNET h) {
    DORVEX_LATE(L"wininet.dll", InternetCloseHandle);
    return f ? f(h) : FALSE;
}

#undef DORVEX_LATE

} // namespace dorvex::late
