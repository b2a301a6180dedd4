// The settings profile: real profile files under the test's root folder, through the same
// reader and writer as the posix backend.
#include "platform/fake/platform_fake.h"
#include "platform/posix/profile_posix.h"

namespace dorvex {

int FakePlatform::GetPrivateProfileInt(const std::string& section, const std::string& key, int def,
                                       const std::string& path) {
    return profile::GetInt(HostPath(path), section, key, def);
}

bool FakePlatform::WritePrivateProfileString(const std::string& section, const std::string& key,
                                             const std::string& value, const std::string& path) {
    return profile::WriteString(HostPath(path), section, key, value);
}

} // namespace dorvex
