// The helper's system calls (setup_win.cpp, uninstall.cpp): handles, the log, protected
// folders, copies into new files, and the facts the decisions of install_folder.h need.
#pragma once

#include "install_folder.h"
#include "platform/win32/platform_win32.h"

#include <string>
#include <vector>

namespace dorvex::setup {

// The system's own types here, not the portable core's stand-ins of the same names.
using ::BOOL;
using ::DWORD;
using ::LPARAM;
using ::UINT;
using ::WPARAM;

class Handle {
public:
    explicit Handle(HANDLE h) : m_h(h == nullptr ? INVALID_HANDLE_VALUE : h) {}
    ~Handle() { Close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(Handle&& o) noexcept {
        Close();
        m_h = o.m_h;
        o.m_h = INVALID_HANDLE_VALUE;
        return *this;
    }
    HANDLE get() const { return m_h; }
    explicit operator bool() const { return m_h != INVALID_HANDLE_VALUE; }

private:
    void Close() {
        if (m_h != INVALID_HANDLE_VALUE)
            CloseHandle(m_h);
        m_h = INVALID_HANDLE_VALUE;
    }
    HANDLE m_h;
};

// A security descriptor made from SDDL text.
class SecurityDescriptor {
public:
    explicit SecurityDescriptor(const char* sddl);
    ~SecurityDescriptor();
    SecurityDescriptor(const SecurityDescriptor&) = delete;
    SecurityDescriptor& operator=(const SecurityDescriptor&) = delete;
    explicit operator bool() const { return m_sd != nullptr; }
    PSECURITY_DESCRIPTOR get() const { return m_sd; }

private:
    PSECURITY_DESCRIPTOR m_sd = nullptr;
};

// The installer's log: each line appended through a handle opened without following a link,
// only to a file with no other name (LogFileUsable); otherwise the line goes nowhere.
class Log {
public:
    explicit Log(std::wstring path) : m_path(std::move(path)) {}
    void Say(const wchar_t* what, const std::wstring& detail, DWORD error = 0);

private:
    std::wstring m_path;
};

void RestrictDllSearch();
void EnableBackupPrivileges();
std::wstring SelfPath();
std::wstring FileNameOf(const std::wstring& path);
std::wstring DefaultLogPath();

// Opens the object at `path` itself, never what a link leads to.
HANDLE OpenNoFollow(const std::wstring& path, DWORD access);
bool VolumeKeepsAcls(const std::wstring& path);
// Whether `file` is an entry of `folder`, both by the paths the system gives their handles.
bool IsInside(HANDLE file, HANDLE folder);

// A new folder `prefix` + random hexadecimal digits, with `sd` from its creation; empty on
// failure.
std::wstring NewProtectedFolder(const std::wstring& prefix, const SecurityDescriptor& sd);
// A folder opened to change its rights, without following a link, and sharing delete so that it
// can still be renamed while held.
Handle OpenFolderForRights(const std::wstring& folder);
// Gives the folder held by `folder` the access list of `sd`, protected, and its contents the
// entries they inherit from it. 0 or the system's error.
DWORD SetFolderRights(HANDLE folder, const SecurityDescriptor& sd);
// Deletes the files of a folder this run made, then the folder.
void RemoveOwnFolder(const std::wstring& folder);
// In the folder the old install was moved into: our own files go (the launcher and the
// uninstaller that were replaced, and the files whose contents were copied); anything else stays,
// each named in the log.
void TidyAside(Log& log, const std::wstring& aside, const std::vector<std::wstring>& carried);
// The programs that hold files of `dir` open (Restart Manager), into the log.
void LogHolders(Log& log, const std::wstring& dir);

// New files only (CREATE_NEW): 0, or the error.
DWORD CopyThroughHandle(HANDLE from, const std::wstring& to);
DWORD CopyFileNew(const std::wstring& from, const std::wstring& to);
DWORD WriteNewFile(const std::wstring& to, const void* data, DWORD size);

DriveDFacts ReadDriveD();

int CloseLaunchers(Log& log, const std::wstring& program, DWORD seconds);

// The setup mutex, held until the process ends: what DecideMutex makes of it.
MutexAction TakeSetupMutex();

int Uninstall(const std::vector<std::wstring>& args);

} // namespace dorvex::setup
