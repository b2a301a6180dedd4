// The settings file DorvexManager.ini: its sections and keys. Only SKIN/TYPE is ever written.
#pragma once

#include <string>

#include "platform/folder_trust.h"
#include "platform/framework.h"

namespace dorvex {

// Set by start-up; the settings file everybody reads and writes.
extern CString g_strSettingsPath;

inline constexpr const char* kSkinSection = "SKIN";
inline constexpr const char* kTypeKey = "TYPE";

struct SkinInfo;
struct SkinMetrics;

inline int ReadSetting(const char* section, const char* key, int def) {
    return Platform::Get().GetPrivateProfileInt(section, key, def, g_strSettingsPath);
}
// The result is not looked at: a read-only file keeps its old skin, which LoadSkin reads back.
// Nothing is written in an install folder that is not protected (platform/folder_trust.h): the
// launcher then keeps the skin the file gives, as with a read-only file.
inline void WriteSkinType(int code) {
    if (CheckFolder(FolderOf(g_strSettingsPath)) != FolderTrust::Trusted)
        return;
    Platform::Get().WritePrivateProfileString(kSkinSection, kTypeKey, std::to_string(code),
                                              g_strSettingsPath);
}

// The window and button metrics of `skin` as the settings file gives them; a missing key reads
// as 1.
SkinMetrics ReadSkinMetrics(const SkinInfo& skin);

} // namespace dorvex
