// Skin images as the program stores them: pixels in runs, and the nearest-pixel scaling that
// keeps a colour key exact. Portable, no system header: artgen writes the format, the Windows
// backend reads it, and both are tested natively.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dorvex {

// Pixels as 0x00RRGGBB, rows top-down: the memory layout of a 32-bit top-down DIB.
struct KeyedImage {
    int width = 0, height = 0;
    std::vector<uint32_t> px;
    uint32_t at(int x, int y) const { return px[size_t(y) * size_t(width) + size_t(x)]; }
};

// The stored form: "DSK1", width and height as 16-bit little-endian numbers, then runs over
// the rows top-down, each a count (1 to 255) and the colour as blue, green, red. The skins are
// shapes filled with vertical gradients, so a row is a few long runs: a tenth of the bitmap.
std::string EncodeRuns(const KeyedImage& img);
// The image, or nothing for data that is not exactly one whole image of this form.
std::optional<KeyedImage> DecodeRuns(std::string_view data);

// `src` at `w` x `h` by nearest pixel: every output pixel is one source pixel, so a pixel is
// either exactly the key or exactly an opaque colour of the source, never a blend of the two.
KeyedImage ScaleKeyed(const KeyedImage& src, int w, int h);

} // namespace dorvex
