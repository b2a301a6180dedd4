// The few native (ntdll) file calls the launcher makes: creating a file, and opening one,
// relative to a folder's open handle rather than through a path. Declared here, from their
// documented shapes, and found in ntdll (always loaded) at their first call.
#pragma once

#include "platform/win32/late_bound.h"

namespace dorvex::nt {

struct UnicodeString {
    USHORT Length; // in bytes, without a terminator
    USHORT MaximumLength;
    PWSTR Buffer;
};

struct ObjectAttributes {
    ULONG Length;
    HANDLE RootDirectory; // the name is relative to this folder
    UnicodeString* ObjectName;
    ULONG Attributes;
    PVOID SecurityDescriptor;
    PVOID SecurityQualityOfService;
};

struct IoStatusBlock {
    union {
        LONG Status;
        PVOID Pointer;
    };
    ULONG_PTR Information;
};

inline constexpr ULONG kObjCaseInsensitive = 0x40;
inline constexpr ULONG kFileOpen = 1;   // disposition: only an existing file
inline constexpr ULONG kFileCreate = 2; // disposition: only a new file
inline constexpr ULONG kSynchronousIoNonAlert = 0x20;
inline constexpr ULONG kNonDirectoryFile = 0x40;
inline constexpr ULONG kOpenReparsePoint = 0x200000;
inline constexpr LONG kObjectNameCollision = LONG(0xC0000035);
inline constexpr LONG kObjectNameNotFound = LONG(0xC0000034);

using NtCreateFileFn = LONG WINAPI(HANDLE*, ACCESS_MASK, ObjectAttributes*, IoStatusBlock*,
                                   LARGE_INTEGER*, ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);
using RtlNtStatusToDosErrorFn = ULONG WINAPI(LONG);

// NtCreateFile of `name` (a bare file name) in the folder open as `folder`. The status; the
// handle in `out` on success.
inline LONG CreateFileIn(HANDLE folder, const std::wstring& name, ACCESS_MASK access, ULONG share,
                         ULONG disposition, ULONG options, HANDLE* out) {
    static auto* const create = late::Find<NtCreateFileFn>(L"ntdll.dll", "NtCreateFile");
    if (!create)
        return LONG(0xC0000002); // STATUS_NOT_IMPLEMENTED
    UnicodeString us{USHORT(name.size() * sizeof(wchar_t)), USHORT(name.size() * sizeof(wchar_t)),
                     const_cast<PWSTR>(name.c_str())};
    ObjectAttributes attr{sizeof attr, folder, &us, kObjCaseInsensitive, nullptr, nullptr};
    IoStatusBlock io{};
    *out = nullptr;
    return create(out, access | SYNCHRONIZE, &attr, &io, nullptr, FILE_ATTRIBUTE_NORMAL, share,
                  disposition, options | kSynchronousIoNonAlert, nullptr, 0);
}

// The Win32 error code of a status, for messages.
inline ::DWORD ErrorOf(LONG status) {
    static auto* const convert =
        late::Find<RtlNtStatusToDosErrorFn>(L"ntdll.dll", "RtlNtStatusToDosError");
    return convert ? ::DWORD(convert(status)) : ::DWORD(ERROR_GEN_FAILURE);
}

} // namespace dorvex::nt
