// The settings profile through Windows' own profile functions.
#include "platform/win32/platform_win32.h"

namespace dorvex {

int Win32Platform::GetPrivateProfileInt(const std::string& section, const std::string& key, int def,
                                        const std::string& path) {
    return int(GetPrivateProfileIntW(Widen(section).c_str(), Widen(key).c_str(), def,
                                     Widen(path).c_str()));
}

bool Win32Platform::WritePrivateProfileString(const std::string& section, const std::string& key,
                                              const std::string& value, const std::string& path) {
    return WritePrivateProfileStringW(Widen(section).c_str(), Widen(key).c_str(),
                                      Widen(value).c_str(), Widen(path).c_str()) != 0;
}

} // namespace dorvex
