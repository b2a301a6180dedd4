// Drawing a skin image onto the launcher window, and the device contexts a handler draws on.
#pragma once

#include "platform/platform.h"
#include "skin/skin_table.h"

namespace dorvex {

// The skins' see-through colour.
inline constexpr COLORREF kSkinTransparent = RGB(255, 0, 255);

// Image `imageId` over the whole window (width x height window pixels at `dpi`), its magenta
// pixels left out: from the set drawn for that scale, or the nearest larger one, scaled down by
// nearest pixel. Every image of a skin has its magenta pixels in the same places, so drawing one
// over another needs no erase first.
inline void DrawSkinImage(DcHandle target, int imageId, int dpi, int width, int height) {
    Platform::Get().DrawBitmap(target, SkinResourceId(imageId, SkinSetFor(dpi)), width, height,
                               kSkinTransparent);
}

// The window's client DC for the length of one handler.
class ClientDc {
public:
    ClientDc() : m_dc(Platform::Get().GetClientDc()) {}
    ~ClientDc() { Platform::Get().ReleaseDc(m_dc); }
    ClientDc(const ClientDc&) = delete;
    ClientDc& operator=(const ClientDc&) = delete;
    DcHandle get() const { return m_dc; }

private:
    DcHandle m_dc;
};

// The paint DC of one WM_PAINT.
class PaintDc {
public:
    PaintDc() : m_dc(Platform::Get().BeginPaint()) {}
    ~PaintDc() { Platform::Get().EndPaint(m_dc); }
    PaintDc(const PaintDc&) = delete;
    PaintDc& operator=(const PaintDc&) = delete;
    DcHandle get() const { return m_dc; }

private:
    DcHandle m_dc;
};

} // namespace dorvex
