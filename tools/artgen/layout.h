// What artgen draws from: the launcher's skin table, and the drawing's own colours and shapes.
#pragma once

#include <array>
#include <cstdint>

#include "skin/skin_table.h"

namespace artgen {

using Skin = dorvex::SkinInfo;
using Button = dorvex::SkinButton;
inline constexpr const auto& kSkins = dorvex::kSkinTable;

struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};
inline constexpr Rgb kMagenta{255, 0, 255};

// Comics, novels, video on demand, music player.
inline constexpr std::array<Rgb, 4> kButtonColours{
    {{242, 153, 40}, {62, 160, 98}, {66, 118, 226}, {178, 74, 200}}};

// Skin A's bar starts at this row; the button tiles rise above it.
inline constexpr int kBarTop = 29;

} // namespace artgen
