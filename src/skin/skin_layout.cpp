/*
 * Placement and hit-test arithmetic over SkinInfo and SkinMetrics, in 100 % pixels scaled with
 * ScaleLength.
 */
#include "skin/skin_layout.h"

namespace dorvex {

namespace {
constexpr int kBottomGap = 50;
} // namespace

const SkinInfo& SkinForType(int storedType) {
    return kSkinTable[storedType == kSkinB ? 1 : 0];
}

POINT DefaultPlace(const SkinInfo& skin, int screenW, int screenH, int w, int h) {
    // On a 1920 x 1080 screen, skin A (420 x 83) gets left 960 - 210 = 750 and top 1080 - 83 - 50
    // = 947.
    const LONG left = skin.type == kSkinB ? screenW - w : screenW / 2 - w / 2;
    return POINT{left, screenH - h - kBottomGap};
}

POINT ScalePoint(POINT p, int dpi) {
    return POINT{ScaleLength(p.x, dpi), ScaleLength(p.y, dpi)};
}

POINT ScaledDefaultPlace(const SkinInfo& skin, int screenW, int screenH, int w, int h, int dpi) {
    // At dpi 144, a 2880 x 1620 screen unscales to 1920 x 1080, so skin A lands at 750, 947, which
    // scales to 1125, 1421.
    return ScalePoint(
        DefaultPlace(skin, UnscaleLength(screenW, dpi), UnscaleLength(screenH, dpi), w, h), dpi);
}

std::array<RECT, kButtonCount> ButtonRects(const SkinMetrics& m, int dpi) {
    std::array<RECT, kButtonCount> r{};
    for (int i = 0; i < kButtonCount; ++i) {
        const POINT t = m.btnTop[i];
        // Edges are scaled separately: at dpi 120, 45..105 becomes 56..131.
        r[i] = RECT{ScaleLength(t.x, dpi), ScaleLength(t.y, dpi),
                    ScaleLength(t.x + m.btnWidth, dpi), ScaleLength(t.y + m.btnHeight, dpi)};
    }
    return r;
}

bool PtInRect(const RECT& r, POINT p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

int HitTest(const std::array<RECT, kButtonCount>& rects, POINT p) {
    for (int i = 0; i < kButtonCount; ++i) {
        if (PtInRect(rects[i], p))
            return i + 1;
    }
    return 0;
}

} // namespace dorvex
