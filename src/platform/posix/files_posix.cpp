/*
 * Carries the launcher's Windows-form paths and file work onto a posix host. MapPath turns drive
 * paths into paths under a root folder; the other functions take host paths. WriteFileAtomically
 * shows the order of an OutFile's calls: CreateTempFileFor makes a new file beside the target,
 * then Write, Flush (fsync) and ReplaceTarget (rename). A temporary file that is destroyed without
 * ReplaceTarget is unlinked. FolderFactsOf reports stat bits in Windows terms, and program
 * versions come from the shared PE reader.
 */
#include "platform/posix/files_posix.h"

#include "platform/pe_version.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/framework.h"

namespace dorvex::posix {

namespace {

std::string Folder(const std::string& path) {
    const size_t slash = path.rfind('/');
    // With no slash the file is in the current folder, so "a.ini" gives "." and "a/b/c.ini" gives
    // "a/b".
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::string RandomSuffix() {
    std::random_device rd;
    static const char kHex[] = "0123456789abcdef";
    std::string s;
    for (int i = 0; i < 16; ++i)
        s += kHex[rd() & 15];
    return s;
}

[[noreturn]] void ThrowFile(int err, const std::string& path) {
    throw CFileException(DWORD(err), path, std::string(std::strerror(err)) + ": " + path);
}

// NB: posix has no rename through a descriptor; this backend runs the launcher on a
// developer's machine, where the folder is the developer's own. The Windows backend renames
// through its handle.
class PosixOutFile : public OutFile {
public:
    PosixOutFile(int fd, std::string path, std::string root)
        : m_fd(fd), m_path(std::move(path)), m_root(std::move(root)) {}
    // A negative descriptor means ReplaceTarget has already moved the file to its target, so it
    // must not be unlinked.
    ~PosixOutFile() override {
        if (m_fd < 0)
            return;
        ::close(m_fd);
        ::unlink(m_path.c_str()); // never replaced: nothing of it stays
    }
    void Write(const char* buf, size_t n) override {
        while (n > 0) {
            // A short write moves on by the count actually written. EINTR retries the same bytes,
            // and any other error throws.
            const ssize_t w = ::write(m_fd, buf, n);
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                ThrowFile(errno, m_path);
            }
            buf += w;
            n -= size_t(w);
        }
    }
    void Flush() override {
        if (::fsync(m_fd) != 0)
            ThrowFile(errno, m_path);
    }
    SignatureInfo Signature() override { return {}; } // no Authenticode here
    void ReplaceTarget(const std::string& target) override {
        // If the rename fails, m_fd stays open, so the destructor still closes and unlinks the
        // temporary file.
        if (::rename(m_path.c_str(), MapPath(m_root, target).c_str()) != 0)
            ThrowFile(errno, target);
        const int fd = m_fd;
        m_fd = -1;
        ::close(fd);
    }
    const std::string& Path() const override { return m_path; }

private:
    int m_fd;
    std::string m_path;
    std::string m_root; // where the drives of targets in Windows form are
};

} // namespace

std::string MapPath(const std::string& root, const std::string& p) {
    // With root "/r", "C:\VALMOR\x.ini" becomes "/r/c/VALMOR/x.ini". Anything without a leading
    // letter and colon is returned unchanged.
    if (p.size() < 2 || p[1] != ':' || !std::isalpha(static_cast<unsigned char>(p[0])))
        return p;
    std::string out = root + "/" + char(std::tolower(static_cast<unsigned char>(p[0])));
    for (size_t i = 2; i < p.size(); ++i)
        out += p[i] == '\\' ? '/' : p[i];
    return out;
}

bool Exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad())
        return std::nullopt;
    return ss.str();
}

FolderFacts FolderFactsOf(const std::string& path) {
    FolderFacts f;
    struct stat st;
    // lstat reports a symbolic link as itself rather than its target, which is how reparsePoint
    // can be set.
    if (::lstat(path.c_str(), &st) != 0)
        return f;
    using T = FolderFacts::Trustee;
    f.exists = f.readable = f.fixedDrive = true;
    f.reparsePoint = S_ISLNK(st.st_mode);
    f.isFolder = S_ISDIR(st.st_mode);
    // Owned by root or by the effective user counts as Administrators, and that owner gets full
    // access.
    f.owner = st.st_uid == 0 || st.st_uid == ::geteuid() ? T::Administrators : T::Other;
    constexpr DWORD kAll = 0x1F01FF, kReadExecute = 0x1200A9, kModify = 0x2 | 0x4 | 0x40;
    f.grants.push_back({f.owner, kAll});
    // Each of the group and other write bits adds the modify rights to its own grant for Other.
    f.grants.push_back({T::Other, kReadExecute | ((st.st_mode & S_IWGRP) ? kModify : 0)});
    f.grants.push_back({T::Other, kReadExecute | ((st.st_mode & S_IWOTH) ? kModify : 0)});
    return f;
}

std::optional<std::array<uint16_t, 4>> PosixProgramFile::Version() {
    return pe::ReadFileVersion(m_content);
}

std::unique_ptr<PosixProgramFile> OpenProgramFile(const std::string& hostPath) {
    std::optional<std::string> content = ReadWholeFile(hostPath);
    if (!content)
        return nullptr;
    return std::make_unique<PosixProgramFile>(std::move(*content));
}

bool WriteFileAtomically(const std::string& path, const std::string& content) {
    struct stat st;
    // A missing file passes this check; an existing one without the owner's write bit is refused
    // before any temporary file is made.
    if (::stat(path.c_str(), &st) == 0 && (st.st_mode & S_IWUSR) == 0)
        return false;
    try {
        std::unique_ptr<OutFile> f = CreateTempFileFor("", path);
        f->Write(content.data(), content.size());
        f->Flush();
        f->ReplaceTarget(path);
    } catch (const CFileException&) {
        return false;
    }
    return true;
}

std::unique_ptr<OutFile> CreateTempFileFor(const std::string& root, const std::string& target) {
    const std::string folder = Folder(MapPath(root, target));
    // EEXIST means the name was taken, so another name is tried. Other errors throw at once, and
    // eight collisions throw EEXIST.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const std::string path = folder + "/~dorvex-" + RandomSuffix() + ".tmp";
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0)
            return std::make_unique<PosixOutFile>(fd, path, root);
        if (errno != EEXIST)
            ThrowFile(errno, target);
    }
    ThrowFile(EEXIST, target);
}

} // namespace dorvex::posix
