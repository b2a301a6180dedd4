#include "drawing.h"

#include <algorithm>
#include <cmath>

namespace artgen {

namespace {

Rgb Mix(Rgb a, Rgb b, double t) {
    t = std::clamp(t, 0.0, 1.0);
    return {uint8_t(a.r + (b.r - a.r) * t), uint8_t(a.g + (b.g - a.g) * t),
            uint8_t(a.b + (b.b - a.b) * t)};
}

// Inside a rounded rectangle (x, y, w, h, radius r).
bool InRounded(double px, double py, double x, double y, double w, double h, double r) {
    if (px < x || py < y || px >= x + w || py >= y + h)
        return false;
    const double cx = std::clamp(px, x + r, x + w - r), cy = std::clamp(py, y + r, y + h - r);
    return (px - cx) * (px - cx) + (py - cy) * (py - cy) <= r * r;
}

// The glyph of each content: 0 comic, 1 novel, 2 video, 3 music. (u, v) in 0..1 of the tile.
bool Glyph(int kind, double u, double v) {
    switch (kind) {
    case 0: { // a speech bubble with a tail
        const double dx = (u - 0.5) / 0.36, dy = (v - 0.42) / 0.26;
        const bool bubble = dx * dx + dy * dy <= 1.0;
        const bool tail = v > 0.58 && v < 0.8 && u > 0.3 && u < 0.3 + (0.8 - v) * 0.9;
        const bool dots = v > 0.38 && v < 0.47 &&
                          (std::fabs(u - 0.34) < 0.045 || std::fabs(u - 0.5) < 0.045 ||
                           std::fabs(u - 0.66) < 0.045);
        return (bubble || tail) && !dots;
    }
    case 1: { // an open book
        const bool pages = v > 0.25 && v < 0.75 && u > 0.14 && u < 0.86 &&
                           v > 0.25 + 0.08 * std::fabs(u - 0.5) * 2;
        const bool spine = std::fabs(u - 0.5) < 0.025;
        const bool lines = (std::fmod(v * 20, 2.0) < 0.6) && v > 0.38 && v < 0.68 &&
                           (u > 0.2 && u < 0.44 || u > 0.56 && u < 0.8);
        return pages && !spine && !lines;
    }
    case 2: { // a play button in a screen
        const bool screen = u > 0.12 && u < 0.88 && v > 0.22 && v < 0.72;
        const bool inner = u > 0.17 && u < 0.83 && v > 0.27 && v < 0.67;
        const bool play = u > 0.4 && u < 0.64 && std::fabs(v - 0.47) < (0.64 - u) * 0.75;
        const bool stand = std::fabs(u - 0.5) < 0.15 && v > 0.76 && v < 0.8;
        return (screen && !inner) || play || stand;
    }
    default: { // a pair of eighth notes
        const auto head = [&](double cx, double cy) {
            const double dx = (u - cx) / 0.11, dy = (v - cy) / 0.08;
            return dx * dx + dy * dy <= 1.0;
        };
        const bool stems = (std::fabs(u - 0.39) < 0.03 || std::fabs(u - 0.75) < 0.03) && v > 0.24 &&
                           v < 0.66 + (u > 0.6 ? -0.06 : 0.0);
        const bool beam = u > 0.36 && u < 0.78 && v > 0.2 + (u - 0.36) * -0.1 + 0.02 &&
                          v < 0.3 + (u - 0.36) * -0.1 + 0.02;
        return head(0.3, 0.68) || head(0.66, 0.62) || stems || beam;
    }
    }
}

// Where the centre of pixel `px` of an image at `dpi` lies in 100 % pixels, as a pixel
// coordinate at 100 % (pixel n's centre is n + 0.5 there): every shape is tested at this point,
// so each scale is drawn from the same geometry, with edges as hard as at 100 %.
double At100(int px, int dpi) {
    return (px + 0.5) * dorvex::kBaseDpi / dpi;
}

// One button tile drawn into `img` within its hit rectangle at `dpi`; the tile's outline never
// depends on the look, so every image of a skin keeps the same magenta pixels.
void DrawTile(Image& img, const Button& b, int kind, Look look, const Skin& skin, int dpi) {
    const double r = 12;
    const Rgb base = kButtonColours[kind];
    const Rgb top = look == Look::Hover     ? Mix(base, {255, 255, 255}, 0.45)
                    : look == Look::Pressed ? Mix(base, {0, 0, 0}, 0.35)
                                            : Mix(base, {255, 255, 255}, 0.15);
    const Rgb bottom =
        look == Look::Pressed ? Mix(base, {0, 0, 0}, 0.15) : Mix(base, {0, 0, 0}, 0.25);
    const double shift = look == Look::Pressed ? 2 : 0;
    using dorvex::ScaleLength;
    for (int y = ScaleLength(b.y, dpi); y < ScaleLength(b.y + skin.btnHeight, dpi); ++y) {
        const double cy = At100(y, dpi);
        for (int x = ScaleLength(b.x, dpi); x < ScaleLength(b.x + skin.btnWidth, dpi); ++x) {
            const double cx = At100(x, dpi);
            if (!InRounded(cx, cy, b.x, b.y, skin.btnWidth, skin.btnHeight, r))
                continue;
            const double v = (cy - 0.5 - b.y) / double(skin.btnHeight);
            Rgb c = Mix(top, bottom, v);
            // A light rim, brighter when lit.
            if (!InRounded(cx, cy, b.x + 2, b.y + 2, skin.btnWidth - 4, skin.btnHeight - 4, r - 2))
                c = look == Look::Hover ? Rgb{255, 244, 170} : Mix(c, {255, 255, 255}, 0.35);
            const double u = (cx - b.x) / skin.btnWidth;
            const double gv = (cy - b.y - shift) / skin.btnHeight;
            if (Glyph(kind, u, gv))
                c = look == Look::Pressed ? Rgb{225, 225, 225} : Rgb{255, 255, 255};
            // Never magenta inside a tile, whatever the mix gives.
            if (c == kMagenta)
                c.g = 1;
            img.at(x, y) = c;
        }
    }
}

// The launcher's mark: a rounded tile in the brand's colour holding a white "D".
Rgba AppIconPixel(double u, double v, bool tray) {
    if (!InRounded(u, v, 0.04, 0.04, 0.92, 0.92, 0.2))
        return {{0, 0, 0}, 0};
    Rgb c = Mix({240, 96, 70}, {190, 44, 40}, v);
    const double dx = u - 0.42, dy = v - 0.5;
    const double ring = std::sqrt(dx * dx + dy * dy);
    const bool stem = u > 0.28 && u < 0.4 && v > 0.24 && v < 0.76;
    const bool bowl = u >= 0.4 && ring < 0.27 && ring > (tray ? 0.1 : 0.14);
    const bool bar =
        u > 0.28 && u <= 0.42 && (std::fabs(v - 0.26) < 0.05 || std::fabs(v - 0.74) < 0.05);
    if (stem || bowl || bar)
        c = {255, 255, 255};
    return {c, 255};
}

} // namespace

Image DrawSkin(const Skin& skin, int activeButton, Look look, int dpi) {
    using dorvex::ScaleLength;
    Image img(ScaleLength(skin.width, dpi), ScaleLength(skin.height, dpi), kMagenta);
    // The body: skin A's bar from row 29 with rounded upper corners; skin B's panel with all
    // four corners rounded.
    for (int y = 0; y < img.h; ++y) {
        const double cy = At100(y, dpi);
        for (int x = 0; x < img.w; ++x) {
            const double cx = At100(x, dpi);
            bool in;
            if (skin.type == 100001) {
                in = cy >= kBarTop &&
                     InRounded(cx, cy, 0, kBarTop, skin.width, skin.height - kBarTop + 20, 16);
            } else {
                in = InRounded(cx, cy, 0, 0, skin.width, skin.height, 18);
            }
            if (!in)
                continue;
            const double row = cy - 0.5; // the row at 100 %, fractional between rows
            const double v = row / skin.height;
            Rgb c = Mix({36, 52, 92}, {14, 20, 40}, v);
            if (skin.type == 100002 && cy < 46) // the header band
                c = Mix({232, 84, 62}, {196, 52, 44}, row / 46.0);
            if (skin.type == 100001 && cy < kBarTop + 3)
                c = Mix(c, {255, 255, 255}, 0.25);
            if (skin.type == 100002) { // three dots of the brand in the header
                for (int i = 0; i < 3; ++i) {
                    const double dx = cx - 0.5 - (skin.width / 2.0 - 24 + i * 24), dy = row - 23;
                    if (cy < 46 && dx * dx + dy * dy <= 36)
                        c = {255, 255, 255};
                }
            }
            img.at(x, y) = c;
        }
    }
    for (int i = 0; i < 4; ++i)
        DrawTile(img, skin.buttons[i], i, i + 1 == activeButton ? look : Look::Idle, skin, dpi);
    return img;
}

std::vector<Rgba> RenderIcon(int size, bool tray) {
    std::vector<Rgba> px(size_t(size) * size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // 4x4 supersampling for smooth edges at small sizes
            int r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx) {
                    const Rgba p = AppIconPixel((x + (sx + 0.5) / 4) / size,
                                                (y + (sy + 0.5) / 4) / size, tray);
                    r += p.c.r * p.a, g += p.c.g * p.a, b += p.c.b * p.a, a += p.a;
                }
            px[size_t(y) * size + x] =
                a ? Rgba{{uint8_t(r / a), uint8_t(g / a), uint8_t(b / a)}, uint8_t(a / 16)}
                  : Rgba{{0, 0, 0}, 0};
        }
    return px;
}

} // namespace artgen
