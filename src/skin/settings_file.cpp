/*
 * Fills a SkinMetrics from the skin's own section of the settings file, with one ReadSetting call
 * per key.
 */
#include "skin/settings_file.h"

#include "skin/skin_layout.h"

namespace dorvex {

CString g_strSettingsPath;

SkinMetrics ReadSkinMetrics(const SkinInfo& skin) {
    const char* s = skin.section;
    SkinMetrics m;
    m.width = ReadSetting(s, "WIDTH", 1);
    m.height = ReadSetting(s, "HEIGHT", 1);
    m.btnWidth = ReadSetting(s, "BTNWIDTH", 1);
    m.btnHeight = ReadSetting(s, "BTNHEIGHT", 1);
    for (int i = 0; i < kButtonCount; ++i) {
        // For i = 0 the keys are BTN1TOPX and BTN1TOPY, the same names DefaultSettingsText writes.
        const std::string prefix = "BTN" + std::to_string(i + 1) + "TOP";
        m.btnTop[i].x = ReadSetting(s, (prefix + "X").c_str(), 1);
        m.btnTop[i].y = ReadSetting(s, (prefix + "Y").c_str(), 1);
    }
    return m;
}

} // namespace dorvex
