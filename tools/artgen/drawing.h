// The pictures: skin images and the application's mark, drawn from the layout table.
#pragma once

#include <cstdint>
#include <vector>

#include "layout.h"

namespace artgen {

struct Image {
    int w, h;
    std::vector<Rgb> px;
    Image(int w_, int h_, Rgb fill) : w(w_), h(h_), px(size_t(w_) * h_, fill) {}
    Rgb& at(int x, int y) { return px[size_t(y) * w + x]; }
    Rgb get(int x, int y) const { return px[size_t(y) * w + x]; }
};

enum class Look { Idle, Hover, Pressed };

// One image of `skin` at the scale `dpi` / 96: every button idle, or button `activeButton`
// (1..4) with `look`. Its size is the skin's times the scale, rounded (dorvex::ScaleLength).
Image DrawSkin(const Skin& skin, int activeButton, Look look, int dpi = dorvex::kBaseDpi);

struct Rgba {
    Rgb c;
    uint8_t a;
};

// The launcher's mark at `size` pixels, row by row; the tray's has a thicker letter.
std::vector<Rgba> RenderIcon(int size, bool tray);

} // namespace artgen
