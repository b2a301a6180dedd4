// RAII owners for the Win32 handles the backend uses, so that an exception leaving a handler
// releases them. One owner type per kind of handle; each is move-only.
#pragma once

#include "platform/win32/platform_win32.h"

#include <wininet.h>

#include "platform/win32/late_bound.h"

namespace dorvex::win {

// Owns a handle whose release is Traits::Close; Traits::Invalid() is the empty value.
template <typename Traits> class Scoped {
public:
    using Handle = typename Traits::Handle;
    Scoped() = default;
    explicit Scoped(Handle h) : m_h(h) {}
    ~Scoped() { Reset(); }
    Scoped(Scoped&& o) noexcept : m_h(o.Release()) {}
    Scoped& operator=(Scoped&& o) noexcept {
        if (this != &o)
            Reset(o.Release());
        return *this;
    }
    Scoped(const Scoped&) = delete;
    Scoped& operator=(const Scoped&) = delete;

    Handle get() const { return m_h; }
    explicit operator bool() const { return m_h != Traits::Invalid(); }
    // Gives the handle up without closing it (someone else closed it, or takes it over).
    Handle Release() {
        Handle h = m_h;
        m_h = Traits::Invalid();
        return h;
    }
    void Reset(Handle h = Traits::Invalid()) {
        if (m_h != Traits::Invalid())
            Traits::Close(m_h);
        m_h = h;
    }

private:
    Handle m_h = Traits::Invalid();
};

struct InternetTraits {
    using Handle = HINTERNET;
    static Handle Invalid() { return nullptr; }
    static void Close(Handle h) { late::InternetCloseHandle(h); }
};
struct FileTraits {
    using Handle = HANDLE;
    static Handle Invalid() { return INVALID_HANDLE_VALUE; }
    static void Close(Handle h) { CloseHandle(h); }
};
struct KernelTraits { // events, mappings, threads: null when empty
    using Handle = HANDLE;
    static Handle Invalid() { return nullptr; }
    static void Close(Handle h) { CloseHandle(h); }
};
struct GdiTraits {
    using Handle = HGDIOBJ;
    static Handle Invalid() { return nullptr; }
    static void Close(Handle h) { DeleteObject(h); }
};
struct MemoryDcTraits {
    using Handle = HDC;
    static Handle Invalid() { return nullptr; }
    static void Close(Handle h) { DeleteDC(h); }
};
struct MenuTraits {
    using Handle = HMENU;
    static Handle Invalid() { return nullptr; }
    static void Close(Handle h) { DestroyMenu(h); }
};
struct IconTraits { // an icon of our own making (LoadImage without LR_SHARED)
    using Handle = ::HICON;
    static Handle Invalid() { return nullptr; }
    static void Close(Handle h) { DestroyIcon(h); }
};
struct RegistryKeyTraits {
    using Handle = HKEY;
    static Handle Invalid() { return nullptr; }
    static void Close(Handle h) { RegCloseKey(h); }
};
struct LocalMemoryTraits { // what the system hands out with LocalAlloc
    using Handle = void*;
    static Handle Invalid() { return nullptr; }
    static void Close(Handle h) { LocalFree(h); }
};
struct BstrTraits {
    using Handle = BSTR;
    static Handle Invalid() { return nullptr; }
    static void Close(Handle h) { late::SysFreeString(h); }
};

using InternetHandle = Scoped<InternetTraits>;
using FileHandle = Scoped<FileTraits>;
using KernelHandle = Scoped<KernelTraits>;
using GdiObject = Scoped<GdiTraits>;
using MemoryDc = Scoped<MemoryDcTraits>;
using Menu = Scoped<MenuTraits>;
using Icon = Scoped<IconTraits>;
using Bstr = Scoped<BstrTraits>;
using RegistryKey = Scoped<RegistryKeyTraits>;
using LocalMemory = Scoped<LocalMemoryTraits>;

struct CertStoreTraits {
    using Handle = HCERTSTORE;
    static Handle Invalid() { return nullptr; }
    static void Close(Handle h) { late::CertCloseStore(h, 0); }
};
struct CryptMsgTraits {
    using Handle = HCRYPTMSG;
    static Handle Invalid() { return nullptr; }
    static void Close(Handle h) { late::CryptMsgClose(h); }
};
struct CertContextTraits {
    using Handle = PCCERT_CONTEXT;
    static Handle Invalid() { return nullptr; }
    static void Close(Handle h) { late::CertFreeCertificateContext(h); }
};
using CertStore = Scoped<CertStoreTraits>;
using CryptMsg = Scoped<CryptMsgTraits>;
using CertContext = Scoped<CertContextTraits>;

// A lock shared between threads, and its holding for a scope.
class CriticalSection {
public:
    CriticalSection() { InitializeCriticalSection(&m_cs); }
    ~CriticalSection() { DeleteCriticalSection(&m_cs); }
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;
    CRITICAL_SECTION* get() { return &m_cs; }

private:
    CRITICAL_SECTION m_cs;
};
class Lock {
public:
    explicit Lock(CriticalSection& cs) : m_cs(cs) { EnterCriticalSection(m_cs.get()); }
    ~Lock() { LeaveCriticalSection(m_cs.get()); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

private:
    CriticalSection& m_cs;
};

// An object selected into a DC for a scope, the previous one put back at its end.
class Selection {
public:
    Selection(HDC dc, HGDIOBJ obj) : m_dc(dc), m_old(SelectObject(dc, obj)) {}
    ~Selection() {
        if (m_old)
            SelectObject(m_dc, m_old);
    }
    Selection(const Selection&) = delete;
    Selection& operator=(const Selection&) = delete;

private:
    HDC m_dc;
    HGDIOBJ m_old;
};

// A COM interface pointer, released at the end of its scope.
template <typename T> class ComPtr {
public:
    ComPtr() = default;
    ~ComPtr() { Reset(); }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    // For a call that hands out a new reference.
    T** Put() {
        Reset();
        return &m_p;
    }
    void** PutVoid() { return reinterpret_cast<void**>(Put()); }
    void Reset() {
        if (m_p)
            m_p->Release();
        m_p = nullptr;
    }

private:
    T* m_p = nullptr;
};

// The COM library for a scope, when it could be initialised.
class ComScope {
public:
    explicit ComScope(::DWORD model) : m_ok(SUCCEEDED(late::CoInitializeEx(nullptr, model))) {}
    ~ComScope() {
        if (m_ok)
            late::CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;
    bool ok() const { return m_ok; }

private:
    bool m_ok;
};

// A VARIANT cleared at the end of its scope.
class Variant {
public:
    Variant() { late::VariantInit(&v); }
    ~Variant() { late::VariantClear(&v); }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
    VARIANT v;
};

} // namespace dorvex::win
