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
