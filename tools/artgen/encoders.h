// The file formats the resource compiler takes: BMP for the skins, ICO (with a PNG inside for
// the largest size) for the icons.
#pragma once

#include <string>
#include <vector>

#include "drawing.h"

namespace artgen {

// A 24-bit bottom-up .bmp file of the image.
std::string Bmp24(const Image& img);

// One icon image in the DIB form of an .ico entry: header, palette, colour rows, AND mask.
// 4 bits use the VGA colours, 8 bits a colour cube, 32 bits keep the alpha.
std::string IconDib(const std::vector<Rgba>& px, int size, int bpp);

// A PNG of a square image, deflated with zlib.
std::string Png(const std::vector<Rgba>& px, int size);

struct IconImage {
    int size, bpp;
    std::string data;
};

// An .ico file holding the images in order.
std::string Ico(const std::vector<IconImage>& images);

} // namespace artgen
