// Files and folders on Win32: the temporary file of a download, its atomic replacement of the
// target through its handle, and the file version of a program file.
#define _CRT_RAND_S
#include "platform/win32/platform_win32.h"

#include <sddl.h>
#include <stdlib.h>
#include <vector>

#include "platform/folder_trust.h"
#include "platform/pe_version.h"
#include "platform/win32/late_bound.h"
#include "platform/win32/nt_files.h"
#include "platform/win32/scoped_win32.h"

namespace dorvex {

namespace {

[[noreturn]] void ThrowFile(DWORD code, const std::string& path) {
    throw CFileException(code, path, DescribeError(code));
}

// Paths compared as Windows compares names here: whole, ASCII case aside.
bool SameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

// The download's temporary file. NB: it is opened without FILE_SHARE_WRITE and
// FILE_SHARE_DELETE and kept open until it has taken the target's place, and the signature is
// checked and the rename done through this handle: a user who may write in the folder can then
// neither change the checked file nor swap another in under its name. It is created, and renamed
// over the target, relative to the held install folder's handle (`m_folder`), never through a
// path that could lead elsewhere by the time it is used.
class Win32OutFile : public OutFile {
public:
    Win32OutFile(win::FileHandle h, HANDLE folder, std::string folderPath, std::string path)
        : m_h(std::move(h)), m_folder(folder), m_folderPath(std::move(folderPath)),
          m_path(std::move(path)) {}
    ~Win32OutFile() override {
        if (!m_h)
            return;
        // Deleted through the handle, which holds DELETE; the name may not even be ours now.
        FILE_DISPOSITION_INFO dispose{TRUE};
        SetFileInformationByHandle(m_h.get(), FileDispositionInfo, &dispose, sizeof dispose);
    }
    void Write(const char* buf, size_t n) override {
        while (n > 0) {
            ::DWORD done = 0;
            if (!WriteFile(m_h.get(), buf, ::DWORD(n), &done, nullptr))
                ThrowFile(GetLastError(), m_path);
            buf += done;
            n -= done;
        }
    }
    void Flush() override {
        if (!FlushFileBuffers(m_h.get()))
            ThrowFile(GetLastError(), m_path);
    }
    SignatureInfo Signature() override { return SignatureOf(m_h.get(), Widen(m_path)); }
    void ReplaceTarget(const std::string& target) override {
        // A bare name relative to the folder's handle: nothing on the way can be redirected.
        if (!SameText(FolderOf(target), m_folderPath))
            ThrowFile(ERROR_ACCESS_DENIED, target);
        const LONG status = nt::RenameInto(m_h.get(), m_folder,
                                           Widen(target.substr(target.find_last_of('\\') + 1)));
        if (status < 0)
            ThrowFile(nt::ErrorOf(status), target);
        m_h.Reset(); // it is the target now: closed, not deleted
    }
    const std::string& Path() const override { return m_path; }

private:
    win::FileHandle m_h;
    HANDLE m_folder; // owned by the platform, open until the process ends
    std::string m_folderPath;
    std::string m_path;
};

// The whole of an open program file; empty when it is empty, too large or unreadable.
std::string ReadWhole(HANDLE h) {
    LARGE_INTEGER size{};
    std::string image;
    if (GetFileSizeEx(h, &size) && size.QuadPart > 0 &&
        size.QuadPart <= LONGLONG(pe::kMaxProgramFile)) {
        image.resize(size_t(size.QuadPart)); // may throw: the owner closes the handle
        ::DWORD got = 0;
        if (!ReadFile(h, image.data(), DWORD(image.size()), &got, nullptr) || got != image.size())
            image.clear();
    }
    return image;
}

} // namespace

bool Win32Platform::FindFile(const std::string& path) {
    return GetFileAttributesW(Widen(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool Win32Platform::CreateDirectory(const std::string& path, const std::string& sddl) {
    if (sddl.empty())
        return CreateDirectoryW(Widen(path).c_str(), nullptr) != 0;
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(Widen(sddl).c_str(), SDDL_REVISION_1,
                                                              &sd, nullptr))
        return false; // never a folder with weaker rights than asked for
    const win::LocalMemory owner(sd);
    SECURITY_ATTRIBUTES sa{sizeof sa, sd, FALSE};
    return CreateDirectoryW(Widen(path).c_str(), &sa) != 0;
}

std::unique_ptr<OutFile> Win32Platform::CreateTempFileFor(const std::string& target) {
    const std::string folder = FolderOf(target);
    // Only in the folder checked and held at start-up; any other would be reached by its path.
    HANDLE root = HeldFolderHandle(folder);
    if (!root)
        ThrowFile(ERROR_ACCESS_DENIED, target);
    for (int attempt = 0; attempt < 8; ++attempt) {
        unsigned a = 0, b = 0;
        rand_s(&a);
        rand_s(&b);
        char name[40];
        snprintf(name, sizeof name, "~dorvex-%08x%08x.tmp", a, b);
        // Readers may look (the signature check may open it again); nobody may change it.
        HANDLE raw = nullptr;
        const LONG status =
            nt::CreateFileIn(root, Widen(name), GENERIC_READ | GENERIC_WRITE | DELETE,
                             FILE_SHARE_READ, nt::kFileCreate, nt::kNonDirectoryFile, &raw);
        if (status >= 0)
            return std::make_unique<Win32OutFile>(win::FileHandle(raw), root, folder,
                                                  folder + "\\" + name);
        if (status != nt::kObjectNameCollision)
            ThrowFile(nt::ErrorOf(status), target);
    }
    ThrowFile(ERROR_FILE_EXISTS, target);
}

std::optional<std::array<uint16_t, 4>> SystemFileVersion(const std::string& path) {
    const std::wstring w = Widen(path);
    // The size comes from the file. A version block is a few hundred bytes; a huge one is a
    // damaged or hostile file, and the portable reader gives nothing for it either.
    constexpr DWORD kMaxBlock = (1u << 20) * 2 + 4;
    const DWORD size = late::GetFileVersionInfoSizeW(w.c_str(), nullptr);
    if (size == 0 || size > kMaxBlock)
        return std::nullopt;
    // VerQueryValueW trusts the block's own lengths and terminators; zeros after it keep a
    // damaged block's reads inside this buffer.
    std::vector<char> block(size_t(size) + 256, 0);
    if (!late::GetFileVersionInfoW(w.c_str(), 0, size, block.data()))
        return std::nullopt;
    VS_FIXEDFILEINFO* info = nullptr;
    UINT len = 0;
    if (!late::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&info), &len) ||
        !info || len < sizeof(VS_FIXEDFILEINFO))
        return std::nullopt;
    if (reinterpret_cast<char*>(info) + 16 > block.data() + block.size())
        return std::nullopt;
    return std::array<uint16_t, 4>{HIWORD(info->dwFileVersionMS), LOWORD(info->dwFileVersionMS),
                                   HIWORD(info->dwFileVersionLS), LOWORD(info->dwFileVersionLS)};
}

namespace {

// An installed program open for reading, shared only with other readers: what its version and
// signature are read from is what lies there while it is open. NB: the version comes from our
// own bounds-checked reader on these bytes, never from the system's version functions, which
// reopen the file by path and trust its offsets (Wine's read past the mapping of a damaged
// resource tree).
class Win32ProgramFile : public ProgramFile {
public:
    Win32ProgramFile(win::FileHandle h, std::wstring path)
        : m_h(std::move(h)), m_path(std::move(path)) {}
    std::optional<std::array<uint16_t, 4>> Version() override {
        LARGE_INTEGER start{};
        SetFilePointerEx(m_h.get(), start, nullptr, FILE_BEGIN);
        return pe::ReadFileVersion(ReadWhole(m_h.get()));
    }
    SignatureInfo Signature() override { return SignatureOf(m_h.get(), m_path); }

private:
    win::FileHandle m_h;
    std::wstring m_path;
};

} // namespace

std::unique_ptr<ProgramFile> Win32Platform::OpenProgramFile(const std::string& path) {
    const std::wstring w = Widen(path);
    win::FileHandle h(CreateFileW(w.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h)
        return nullptr;
    return std::make_unique<Win32ProgramFile>(std::move(h), w);
}

} // namespace dorvex
