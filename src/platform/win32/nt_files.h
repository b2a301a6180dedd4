// The few native (ntdll) file calls the launcher makes: creating a file, and opening one,
// relative to a folder's open handle rather than through a path. Declared here, from their
// documented shapes, and found in ntdll (always loaded) at their first call.
#pragma once

#include "platform/win32/late_bound.h"

#include <cstddef>
#include <cstring>
#include <vector>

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

using NtSetInformationFileFn = LONG WINAPI(HANDLE, IoStatusBlock*, PVOID, ULONG, ULONG);
inline constexpr ULONG kFileRenameInformation = 10;

// Renames the open file `file` to the bare name `name` in the folder open as `folder`, replacing
// a file of that name. NB: straight to NtSetInformationFile: Wine's SetFileInformationByHandle
// turns the name into a full path of the current folder first, which a root handle then makes
// an invalid parameter; Windows passes it through unchanged, as this does.
inline LONG RenameInto(HANDLE file, HANDLE folder, const std::wstring& name) {
    static auto* const set =
        late::Find<NtSetInformationFileFn>(L"ntdll.dll", "NtSetInformationFile");
    if (!set)
        return LONG(0xC0000002);
    // FILE_RENAME_INFORMATION: the replace flag, the root folder, the name's length in bytes and
    // the name, without a terminator.
    struct Header {
        BOOLEAN ReplaceIfExists;
        HANDLE RootDirectory;
        ULONG FileNameLength;
        WCHAR FileName[1];
    };
    const size_t nameOffset = offsetof(Header, FileName);
    const size_t bytes = nameOffset + name.size() * sizeof(wchar_t);
    std::vector<char> buffer(bytes + sizeof(wchar_t), 0);
    auto* header = reinterpret_cast<Header*>(buffer.data());
    header->ReplaceIfExists = TRUE;
    header->RootDirectory = folder;
    header->FileNameLength = ULONG(name.size() * sizeof(wchar_t));
    std::memcpy(buffer.data() + nameOffset, name.data(), name.size() * sizeof(wchar_t));
    IoStatusBlock io{};
    return set(file, &io, buffer.data(), ULONG(buffer.size()), kFileRenameInformation);
}

// The Win32 error code of a status, for messages.
inline ::DWORD ErrorOf(LONG status) {
    static auto* const convert =
        late::Find<RtlNtStatusToDosErrorFn>(L"ntdll.dll", "RtlNtStatusToDosError");
    return convert ? ::DWORD(convert(status)) : ::DWORD(ERROR_GEN_FAILURE);
}

} // namespace dorvex::nt
