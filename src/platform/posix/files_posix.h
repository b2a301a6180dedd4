// Files on posix systems, and the mapping of the launcher's Windows paths onto a root folder.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace dorvex::posix {

// "C:\VALMOR\DorvexManager.ini" -> root + "/c/VALMOR/DorvexManager.ini". A path that is not a
// drive path is taken as a host path unchanged.
std::string MapPath(const std::string& root, const std::string& windowsPath);

bool Exists(const std::string& hostPath);
std::optional<std::string> ReadWholeFile(const std::string& hostPath);
// Through a temporary file in the same folder and rename; false when it cannot be written. A
// file without write permission is refused, as Windows refuses a read-only file.
bool WriteFileAtomically(const std::string& hostPath, const std::string& content);

// A folder as posix sees it, in the terms Windows reports: a symbolic link counts as a reparse
// point, the owner is "Administrators" when it is root or this process's user, and the group and
// others' write bits are grants to someone else.
FolderFacts FolderFactsOf(const std::string& hostPath);

// A program file read whole once; its version from our own PE reader, and no signature.
class PosixProgramFile : public ProgramFile {
public:
    explicit PosixProgramFile(std::string content) : m_content(std::move(content)) {}
    std::optional<std::array<uint16_t, 4>> Version() override;
    SignatureInfo Signature() override { return {}; }
    const std::string& Content() const { return m_content; }

private:
    std::string m_content;
};
// Null when the file does not open.
std::unique_ptr<PosixProgramFile> OpenProgramFile(const std::string& hostPath);

// Exclusive, unguessable temporary file beside `target`, whose drive paths (and those its
// ReplaceTarget is given) are under `root`, as MapPath maps them; throws CFileException.
std::unique_ptr<OutFile> CreateTempFileFor(const std::string& root, const std::string& target);

} // namespace dorvex::posix
