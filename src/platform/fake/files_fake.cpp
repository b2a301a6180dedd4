// Files, file versions and signatures, and the user settings store: real files under the
// test's root folder, signatures and user strings as the test gave them.
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fake/platform_fake.h"
#include "platform/pe_version.h"
#include "platform/posix/files_posix.h"

namespace dorvex {

FakePlatform::FakePlatform(std::string root) : m_root(std::move(root)) {}

std::string FakePlatform::HostPath(const std::string& windowsPath) const {
    return posix::MapPath(m_root, windowsPath);
}

bool FakePlatform::FindFile(const std::string& path) {
    return posix::Exists(HostPath(path));
}

bool FakePlatform::CreateDirectory(const std::string& path, const std::string& sddl) {
    Record("CreateDirectory " + path + (sddl.empty() ? "" : " " + sddl));
    return ::mkdir(HostPath(path).c_str(), 0755) == 0;
}

std::unique_ptr<OutFile> FakePlatform::CreateTempFileFor(const std::string& target) {
    return posix::CreateTempFileFor(HostPath(target));
}

void FakePlatform::ReplaceFile(const std::string& from, const std::string& to) {
    posix::ReplaceFile(from, HostPath(to)); // temporary files are host paths already
}

void FakePlatform::DeleteFile(const std::string& path) {
    ::unlink(HostPath(path).c_str());
}

std::optional<std::array<uint16_t, 4>> FakePlatform::FileVersion(const std::string& path) {
    if (auto it = fileVersions.find(path); it != fileVersions.end())
        return FindFile(path) ? std::optional(it->second) : std::nullopt;
    return pe::ReadFileVersionOfFile(HostPath(path));
}

SignatureInfo FakePlatform::FileSignature(const std::string& path) {
    Record("FileSignature");
    const std::optional<std::string> content = posix::ReadWholeFile(HostPath(path));
    if (!content)
        return {};
    auto it = signaturesByContent.find(*content);
    return it == signaturesByContent.end() ? SignatureInfo{} : it->second;
}

std::optional<std::string> FakePlatform::ReadUserString(const std::string& subkey,
                                                        const std::string& value) {
    Record("ReadUserString " + subkey + "\\" + value);
    auto it = userStrings.find(subkey + "\\" + value);
    if (it == userStrings.end())
        return std::nullopt;
    return it->second;
}

} // namespace dorvex
