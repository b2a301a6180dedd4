// System functions the launcher needs only after its first paint: opening a page (the shell,
// COM), the tray icon, and the system's version functions for a file our own reader refused.
// Their DLLs (shell32, ole32, oleaut32, version and what they pull in) are loaded from the
// system folder at the first call instead of at process start, which they would otherwise
// lengthen on every start. The backend does not link their import libraries, so a direct call
// to one of them fails at link time.
#pragma once

#include "platform/win32/platform_win32.h"

#include <oleauto.h>
#include <shellapi.h>
#include <softpub.h>
#include <string>
#include <wincrypt.h>
#include <wintrust.h>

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
// (Windows 7 without KB2533623 refuses the flag as an invalid parameter).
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
// path, and every DLL this backend loads itself is loaded by full path (LoadSystemDll).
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
inline HINSTANCE ShellExecuteA(HWND hwnd, LPCSTR verb, LPCSTR file, LPCSTR params, LPCSTR dir,
                               int show) {
    DORVEX_LATE(L"shell32.dll", ShellExecuteA);
    return f ? f(hwnd, verb, file, params, dir, show) : nullptr;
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

#undef DORVEX_LATE

} // namespace dorvex::late
