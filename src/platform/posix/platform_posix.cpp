/*
 * Implements the Platform interface on POSIX: each Windows-style path is mapped under the root
 * folder through posix::MapPath, and files, profiles, version reading and HTTP go to the posix
 * helpers. The single-instance check is a write lock on a file in the root, and the user settings
 * store is a file tree under root/registry/HKCU. URLs and programs start through posix_spawnp, and
 * the child is never waited for. Window operations throw std::logic_error through NoWindow.
 */
#include "platform/posix/platform_posix.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/framework.h"
#include "platform/pe_version.h"
#include "platform/posix/files_posix.h"
#include "platform/posix/http_posix.h"
#include "platform/posix/profile_posix.h"

// Handed to posix_spawnp so that each child gets this process's environment.
extern char** environ;

namespace dorvex {

PosixPlatform::PosixPlatform(std::string root) : m_root(std::move(root)) {}

std::string PosixPlatform::HostPath(const std::string& p) const {
    return posix::MapPath(m_root, p);
}

void PosixPlatform::NoWindow() {
    throw std::logic_error("the posix backend has no launcher window");
}

int PosixPlatform::MessageBox(const std::string& text, UINT type) {
    // Only MB_ICONSTOP prints as "stop". The answer is always IDOK, whatever buttons the type
    // asked for.
    std::fprintf(stderr, "DorvexLauncher [%s] %s\n",
                 (type & MB_ICONMASK) == MB_ICONSTOP ? "stop" : "!", text.c_str());
    return IDOK;
}

// Returns true only when another process already holds the lock on the name's file. It returns
// false both when this process takes the lock and when the file cannot be opened, and *gotHandle
// tells those two apart.
bool PosixPlatform::CreateNamedMapping(const InstanceName& where, bool* gotHandle) {
    // One lock file per name, held open (never closed) for the life of the process, in the
    // user's own root: nobody else's process can hold it.
    const std::string path = m_root + "/.instance-" + where.name;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    *gotHandle = fd >= 0;
    if (fd < 0)
        return false;
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    // F_SETLK does not wait: it fails at once while another process holds the lock. On success the
    // descriptor stays open, so the lock lasts until exit.
    if (::fcntl(fd, F_SETLK, &fl) == 0)
        return false;
    ::close(fd);
    return true;
}

std::unique_ptr<HttpResponse> PosixPlatform::OpenUrl(const std::string& url, DWORD budgetMs) {
    return posix::CurlOpenUrl(url, AppName(), budgetMs);
}

uint64_t PosixPlatform::TickCount() {
    using namespace std::chrono;
    // Milliseconds of the monotonic clock from an unspecified start, so only differences between
    // calls mean anything.
    return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

bool PosixPlatform::FindFile(const std::string& path) {
    return posix::Exists(HostPath(path));
}

bool PosixPlatform::CreateDirectory(const std::string& path, const std::string& /*sddl*/) {
    // Windows' access lists have no posix equivalent worth pretending: the mode is the owner's.
    return ::mkdir(HostPath(path).c_str(), 0755) == 0;
}

std::unique_ptr<OutFile> PosixPlatform::CreateTempFileFor(const std::string& target) {
    return posix::CreateTempFileFor(m_root, target);
}

std::optional<std::array<uint16_t, 4>> PosixPlatform::FileVersion(const std::string& path) {
    return pe::ReadFileVersionOfFile(HostPath(path));
}

int PosixPlatform::GetPrivateProfileInt(const std::string& section, const std::string& key, int def,
                                        const std::string& path) {
    return profile::GetInt(HostPath(path), section, key, def);
}

bool PosixPlatform::WritePrivateProfileString(const std::string& section, const std::string& key,
                                              const std::string& value, const std::string& path) {
    return profile::WriteString(HostPath(path), section, key, value);
}

std::string PosixPlatform::UserStorePath(const std::string& subkey,
                                         const std::string& value) const {
    // Backslashes become directory levels: subkey "Software\X" with value "Lang" gives root +
    // "/registry/HKCU/Software/X/Lang".
    std::string p = m_root + "/registry/HKCU/";
    for (char c : subkey)
        p += c == '\\' ? '/' : c;
    return p + "/" + value;
}

std::optional<std::string> PosixPlatform::ReadUserString(const std::string& subkey,
                                                         const std::string& value) {
    return posix::ReadWholeFile(UserStorePath(subkey, value));
}

namespace {
// The char pointers point into argv's strings, which outlive the call. posix_spawnp searches PATH
// for a bare name, and true means only that the child was started.
bool Spawn(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid;
    return ::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) == 0;
}
} // namespace

// No administrator token to drop here: every way is the user's own start.
bool PosixPlatform::ShellOpen(const std::string& url, ProgramStart) {
    return Spawn({"xdg-open", url});
}

bool PosixPlatform::IsProgramFile(const std::string& path) {
    struct stat st {};
    return ::stat(HostPath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool PosixPlatform::StartProgram(const std::string& path, int /*showCmd*/, ProgramStart) {
    const std::string host = HostPath(path);
    // A file without execute permission for this user is refused before any spawn.
    if (::access(host.c_str(), X_OK) != 0)
        return false;
    return Spawn({host}); // the path is the program itself, never a command line
}

int PosixPlatform::RunModal(CWnd&, int) {
    NoWindow();
}

} // namespace dorvex
