// The two skins, once: type codes, settings sections, image ids, image sizes and the metrics
// the shipped settings file gives. The launcher reads it, artgen draws the images and writes
// the settings file and the resource list from it, and the tests take their expectations
// from it. Plain data, no system header, so the build machine's tools can include it too.
#pragma once

#include <array>
#include <string>

#include "res/resource.h"

namespace dorvex {

inline constexpr int kSkinA = 100001;
inline constexpr int kSkinB = 100002;
inline constexpr int kButtonCount = 4;

struct SkinButton {
    int x, y; // the button's top-left corner in the window
};

struct SkinInfo {
    int type;            // 100001 or 100002
    const char* section; // its section of the settings file
    int width, height;   // the window and every image of the skin
    int btnWidth, btnHeight;
    std::array<SkinButton, kButtonCount> buttons;
    int idle;
    std::array<int, kButtonCount> hover, pressed;
};

inline constexpr std::array<SkinInfo, 2> kSkinTable{{
    {kSkinA,
     "100001",
     420,
     83,
     60,
     72,
     {{{45, 6}, {135, 6}, {225, 6}, {315, 6}}},
     IDB_A_IDLE,
     {IDB_A_BTN1_HOVER, IDB_A_BTN2_HOVER, IDB_A_BTN3_HOVER, IDB_A_BTN4_HOVER},
     {IDB_A_BTN1_PRESSED, IDB_A_BTN2_PRESSED, IDB_A_BTN3_PRESSED, IDB_A_BTN4_PRESSED}},
    {kSkinB,
     "100002",
     190,
     292,
     72,
     100,
     {{{16, 62}, {102, 62}, {16, 176}, {102, 176}}},
     IDB_B_IDLE,
     {IDB_B_BTN1_HOVER, IDB_B_BTN2_HOVER, IDB_B_BTN3_HOVER, IDB_B_BTN4_HOVER},
     {IDB_B_BTN1_PRESSED, IDB_B_BTN2_PRESSED, IDB_B_BTN3_PRESSED, IDB_B_BTN4_PRESSED}},
}};

// --- display scale ---------------------------------------------------------------------------
// Metrics, the settings file's numbers and the servers' places are 100 % pixels: a scale of
// `dpi` / 96. At a scale the window, every rectangle and every place is the 100 % one times the
// scale, rounded.
inline constexpr int kBaseDpi = 96;

// A length of `v` 100 % pixels at `dpi`, rounded half away from zero (as MulDiv rounds).
constexpr int ScaleLength(int v, int dpi) {
    const long long n = static_cast<long long>(v) * dpi;
    return static_cast<int>(n >= 0 ? (n + kBaseDpi / 2) / kBaseDpi
                                   : -((-n + kBaseDpi / 2) / kBaseDpi));
}
// Back from pixels at `dpi` to 100 % pixels, rounded the same way.
constexpr int UnscaleLength(int px, int dpi) {
    if (dpi <= 0)
        return px;
    const long long n = static_cast<long long>(px) * kBaseDpi;
    return static_cast<int>(n >= 0 ? (n + dpi / 2) / dpi : -((-n + dpi / 2) / dpi));
}

// The scales every skin image is drawn at, as DPI: 100, 125, 150, 175, 200 and 250 %.
inline constexpr std::array<int, 6> kSkinSetDpis{96, 120, 144, 168, 192, 240};

// The image set a window at `dpi` draws from: the one of that scale, or else the nearest larger,
// scaled down; above the largest, the largest, scaled up.
constexpr int SkinSetFor(int dpi) {
    for (size_t i = 0; i < kSkinSetDpis.size(); ++i)
        if (kSkinSetDpis[i] >= dpi)
            return static_cast<int>(i);
    return static_cast<int>(kSkinSetDpis.size()) - 1;
}

// The resource (RCDATA) holding image `imageId` of set `set`: the 100 % set keeps the image ids.
constexpr int SkinResourceId(int imageId, int set) {
    return imageId + 1000 * set;
}

// The settings file the service serves: SKIN/TYPE = `type`, and both skins' metrics.
inline std::string DefaultSettingsText(int type = kSkinA) {
    std::string s = "[SKIN]\r\nTYPE=" + std::to_string(type) + "\r\n";
    for (const SkinInfo& k : kSkinTable) {
        s += "\r\n[" + std::string(k.section) + "]\r\n";
        s += "WIDTH=" + std::to_string(k.width) + "\r\n";
        s += "HEIGHT=" + std::to_string(k.height) + "\r\n";
        s += "BTNWIDTH=" + std::to_string(k.btnWidth) + "\r\n";
        s += "BTNHEIGHT=" + std::to_string(k.btnHeight) + "\r\n";
        for (int i = 0; i < kButtonCount; ++i) {
            const std::string key = "BTN" + std::to_string(i + 1) + "TOP";
            s += key + "X=" + std::to_string(k.buttons[i].x) + "\r\n";
            s += key + "Y=" + std::to_string(k.buttons[i].y) + "\r\n";
        }
    }
    return s;
}

} // namespace dorvex
