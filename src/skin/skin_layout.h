// The window arithmetic of the two skins, as plain functions of plain values.
#pragma once

#include <array>

#include "platform/wintypes.h"
#include "skin/skin_table.h"

namespace dorvex {

// Skin B for 100002, skin A for every other stored value.
const SkinInfo& SkinForType(int storedType);

// Where LoadSkin puts the window: bottom centre (A) or bottom right (B), 50 pixels above the
// bottom of the screen. Quotients truncate before the subtraction.
POINT DefaultPlace(const SkinInfo& skin, int screenW, int screenH, int w, int h);

// DefaultPlace on a screen of screenW x screenH window pixels at `dpi`: the 100 % place on the
// screen's 100 % size, times the scale; w and h are 100 % pixels.
POINT ScaledDefaultPlace(const SkinInfo& skin, int screenW, int screenH, int w, int h, int dpi);

// A 100 % point at `dpi`.
POINT ScalePoint(POINT p, int dpi);

struct SkinMetrics {
    int width = 1, height = 1, btnWidth = 1, btnHeight = 1;
    std::array<POINT, kButtonCount> btnTop{{{1, 1}, {1, 1}, {1, 1}, {1, 1}}};
};

// The four button rectangles in window pixels at `dpi`: each edge of the 100 % rectangle
// scaled, so neighbouring edges stay neighbours and every scale uses the same rounding as the
// images it is drawn with.
std::array<RECT, kButtonCount> ButtonRects(const SkinMetrics& m, int dpi = kBaseDpi);

// PtInRect: left and top inclusive, right and bottom exclusive.
bool PtInRect(const RECT& r, POINT p);

// 1..4 for the first rectangle holding the point, 0 for none.
int HitTest(const std::array<RECT, kButtonCount>& rects, POINT p);

} // namespace dorvex
