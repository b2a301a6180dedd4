// Files, file versions and signatures, and the user settings store: real files under the
// test's root folder, signatures and user strings as the test gave them.
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fake/platform_fake.h"
#include "platform/pe_version.h"
#include "platform/posix/files_posix.h"

namespace dorvex {

FakePlatform::FakePlatform(std::string root) : m_root(std::move(root)) {}

// "C:\VALMOR" maps to root + "/c/VALMOR", as the class comment gives it.
std::string FakePlatform::HostPath(const std::string& windowsPath) const {
    return posix::MapPath(m_root, windowsPath);
}

bool FakePlatform::FindFile(const std::string& path) {
    return posix::Exists(HostPath(path));
}

// Counts any regular file as a program; its content is never looked at.
bool FakePlatform::IsProgramFile(const std::string& path) {
    struct stat st {};
    return ::stat(HostPath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool FakePlatform::CreateDirectory(const std::string& path, const std::string& sddl) {
    // The SDDL is only recorded, so tests can see which rights a new folder was asked to get.
    Record("CreateDirectory " + path + (sddl.empty() ? "" : " " + sddl));
    // The folder is made with plain 0755 permissions, and the call fails when the folder already
    // exists.
    return ::mkdir(HostPath(path).c_str(), 0755) == 0;
}

namespace {

// A real temporary file (posix) whose every use is recorded under its handle's number,
// "TempFile#N ...", so that tests see which handle was checked and which one replaced the
// target.
class FakeOutFile : public OutFile {
public:
    // Records "create" before the first write, so the record shows each handle's life from its
    // start.
    FakeOutFile(FakePlatform& fake, int id, std::unique_ptr<OutFile> file)
        : m_fake(fake), m_name("TempFile#" + std::to_string(id)), m_file(std::move(file)) {
        m_fake.Record(m_name + " create");
    }
    // A handle dropped without ReplaceTarget logs "discard", which marks a download that never
    // took the target's place.
    ~FakeOutFile() override {
        if (!m_replaced)
            m_fake.Record(m_name + " discard");
    }
    void Write(const char* buf, size_t n) override { m_file->Write(buf, n); }
    void Flush() override { m_file->Flush(); }
    SignatureInfo Signature() override {
        m_fake.Record(m_name + " signature");
        // Reads the temporary file's current content, so the signature follows what was actually
        // written to it.
        const std::optional<std::string> content = posix::ReadWholeFile(m_file->Path());
        if (!content)
            return {};
        // A file that is unreadable or whose content is not listed gets the default SignatureInfo,
        // which the header treats as unsigned.
        auto it = m_fake.signaturesByContent.find(*content);
        return it == m_fake.signaturesByContent.end() ? SignatureInfo{} : it->second;
    }
    void ReplaceTarget(const std::string& target) override {
        m_fake.Record(m_name + " replace " + target);
        m_file->ReplaceTarget(target);
        // Set only after the inner replace returns, so a replace that throws still ends in
        // "discard".
        m_replaced = true;
    }
    const std::string& Path() const override { return m_file->Path(); }

private:
    FakePlatform& m_fake;
    std::string m_name;
    std::unique_ptr<OutFile> m_file;
    bool m_replaced = false;
};

} // namespace

std::unique_ptr<OutFile> FakePlatform::CreateTempFileFor(const std::string& target) {
    // Pre-increment, so the first temporary file of a test is "TempFile#1".
    return std::make_unique<FakeOutFile>(*this, ++m_tempFiles,
                                         posix::CreateTempFileFor(m_root, target));
}

std::optional<std::array<uint16_t, 4>> FakePlatform::FileVersion(const std::string& path) {
    // A version the test gave counts only while the file exists, so deleting the file leaves it
    // with no version.
    if (auto it = fileVersions.find(path); it != fileVersions.end())
        return FindFile(path) ? std::optional(it->second) : std::nullopt;
    // Any file without a given version is read by the real PE version reader.
    return pe::ReadFileVersionOfFile(HostPath(path));
}

std::optional<std::string> FakePlatform::ReadUserString(const std::string& subkey,
                                                        const std::string& value) {
    Record("ReadUserString " + subkey + "\\" + value);
    // Looks up "subkey\value" joined, the same key userStrings uses.
    auto it = userStrings.find(subkey + "\\" + value);
    if (it == userStrings.end())
        return std::nullopt;
    return it->second;
}

} // namespace dorvex
