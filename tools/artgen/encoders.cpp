/*
 * Encodes drawn pixels into the byte formats the resource compiler reads: a 24-bit BMP for skin
 * images, icon DIBs at 4, 8 or 32 bits, and a zlib-deflated PNG. Ico then packs already encoded
 * images behind one directory. Multi-byte fields are little-endian through Put16 and Put32, except
 * inside the PNG, which uses PutBe32. The palettes kVga and Cube feed Nearest, which quantises
 * colours for the paletted icon depths.
 */
#include "encoders.h"

#include <stdexcept>
#include <zlib.h>

namespace artgen {

namespace {

void Put16(std::string& s, uint16_t v) {
    s.push_back(char(v & 0xFF)), s.push_back(char(v >> 8));
}
void Put32(std::string& s, uint32_t v) {
    Put16(s, uint16_t(v & 0xFFFF)), Put16(s, uint16_t(v >> 16));
}
void PutBe32(std::string& s, uint32_t v) {
    for (int i = 3; i >= 0; --i)
        s.push_back(char((v >> (i * 8)) & 0xFF));
}

const std::array<Rgb, 16> kVga = {{{0, 0, 0},
                                   {128, 0, 0},
                                   {0, 128, 0},
                                   {128, 128, 0},
                                   {0, 0, 128},
                                   {128, 0, 128},
                                   {0, 128, 128},
                                   {192, 192, 192},
                                   {128, 128, 128},
                                   {255, 0, 0},
                                   {0, 255, 0},
                                   {255, 255, 0},
                                   {0, 0, 255},
                                   {255, 0, 255},
                                   {0, 255, 255},
                                   {255, 255, 255}}};

// The first 216 entries are a 6×6×6 cube in steps of 51, so 0 to 255 per channel. The last 40 are
// greys at (index − 216) × 6, so entry 255 is 234.
std::vector<Rgb> Cube() {
    std::vector<Rgb> p;
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                p.push_back({uint8_t(r * 51), uint8_t(g * 51), uint8_t(b * 51)});
    while (p.size() < 256)
        p.push_back({uint8_t((p.size() - 216) * 6), uint8_t((p.size() - 216) * 6),
                     uint8_t((p.size() - 216) * 6)});
    return p;
}

// Returns the index with the smallest squared RGB distance. On a tie the earlier entry stays,
// because the comparison is strict.
int Nearest(const std::vector<Rgb>& pal, Rgb c) {
    int best = 0, bestD = 1 << 30;
    for (size_t i = 0; i < pal.size(); ++i) {
        const int dr = pal[i].r - c.r, dg = pal[i].g - c.g, db = pal[i].b - c.b;
        const int d = dr * dr + dg * dg + db * db;
        if (d < bestD)
            bestD = d, best = int(i);
    }
    return best;
}

// CRC-32 as PNG chunks need it, computed bit by bit. `0u - (c & 1)` is all ones only when the low
// bit is set, so the polynomial is XORed in without a branch.
uint32_t Crc32(const std::string& s) {
    uint32_t c = 0xFFFFFFFFu;
    for (unsigned char ch : s) {
        c ^= ch;
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return ~c;
}

} // namespace

// A DIB without file header as a resource wants it: 40-byte header, 24 bits, bottom-up rows
// padded to 4 bytes. windres takes a .bmp file, so the 14-byte file header goes in front.
std::string Bmp24(const Image& img) {
    // Each row is rounded up to a multiple of 4 bytes, e.g. width 10 gives 30 + 3 = 33, masked to
    // 32.
    const int stride = (img.w * 3 + 3) & ~3;
    std::string dib;
    Put32(dib, 40), Put32(dib, uint32_t(img.w)), Put32(dib, uint32_t(img.h));
    Put16(dib, 1), Put16(dib, 24), Put32(dib, 0), Put32(dib, uint32_t(stride * img.h));
    Put32(dib, 2835), Put32(dib, 2835), Put32(dib, 0), Put32(dib, 0);
    for (int y = img.h - 1; y >= 0; --y) {
        for (int x = 0; x < img.w; ++x) {
            const Rgb c = img.get(x, y);
            dib.push_back(char(c.b)), dib.push_back(char(c.g)), dib.push_back(char(c.r));
        }
        dib.append(size_t(stride - img.w * 3), '\0');
    }
    std::string file = "BM";
    // The file size is the 14-byte file header plus the DIB. Pixels start after the two headers,
    // at byte 54.
    Put32(file, uint32_t(14 + dib.size())), Put32(file, 0), Put32(file, 14 + 40);
    return file + dib;
}

// One icon image in the DIB form of an .ico entry: header, palette, colour rows, AND mask.
std::string IconDib(const std::vector<Rgba>& px, int size, int bpp) {
    std::vector<Rgb> pal;
    if (bpp == 4)
        pal.assign(kVga.begin(), kVga.end());
    else if (bpp == 8)
        pal = Cube();
    std::string s;
    // Rows are padded to 32 bits. For a 24-pixel 4-bit icon this gives (96 + 31) / 32 × 4 = 12
    // bytes, and the mask gives 4.
    const int stride = ((size * bpp + 31) / 32) * 4;
    const int maskStride = ((size + 31) / 32) * 4;
    // The height is doubled because an icon DIB stacks the colour rows and the AND mask. The image
    // size field counts both.
    Put32(s, 40), Put32(s, uint32_t(size)), Put32(s, uint32_t(size * 2)), Put16(s, 1),
        Put16(s, uint16_t(bpp));
    Put32(s, 0), Put32(s, uint32_t((stride + maskStride) * size)), Put32(s, 0), Put32(s, 0);
    // The colour count is the palette length, which is 0 at 32 bits because no palette is written.
    Put32(s, uint32_t(pal.size())), Put32(s, 0);
    for (const Rgb& c : pal)
        s.push_back(char(c.b)), s.push_back(char(c.g)), s.push_back(char(c.r)), s.push_back('\0');
    for (int y = size - 1; y >= 0; --y) {
        std::string row;
        uint8_t acc = 0;
        for (int x = 0; x < size; ++x) {
            const Rgba p = px[size_t(y) * size + x];
            if (bpp == 32) {
                row.push_back(char(p.c.b)), row.push_back(char(p.c.g)), row.push_back(char(p.c.r));
                row.push_back(char(p.a));
            } else if (bpp == 8) {
                // Pixels under half alpha get index 0 here, because the mask written below hides
                // them.
                row.push_back(char(p.a >= 128 ? Nearest(pal, p.c) : 0));
            } else {
                const int idx = p.a >= 128 ? Nearest(pal, p.c) : 0;
                // An even x starts a byte in the high nibble and an odd x fills the low nibble.
                // With an odd size the last pixel is written alone.
                acc = uint8_t(x % 2 == 0 ? idx << 4 : acc | idx);
                if (x % 2 == 1 || x == size - 1)
                    row.push_back(char(acc));
            }
        }
        row.resize(size_t(stride), '\0');
        s += row;
    }
    // The mask is written at every depth, 32 bits included. A set bit marks a pixel whose alpha is
    // below 128.
    for (int y = size - 1; y >= 0; --y) {
        std::string row(size_t(maskStride), '\0');
        for (int x = 0; x < size; ++x)
            if (px[size_t(y) * size + x].a < 128)
                row[size_t(x / 8)] = char(row[size_t(x / 8)] | (0x80 >> (x % 8)));
        s += row;
    }
    return s;
}

// A PNG of the 256-pixel image. Its flat areas deflate to almost nothing, where the
// uncompressed image would be most of the launcher's icon resource (and of its exe).
std::string Png(const std::vector<Rgba>& px, int size) {
    std::string raw;
    for (int y = 0; y < size; ++y) {
        // Each scanline starts with filter type 0, so a 256-pixel image holds 256 × (1 + 1024) raw
        // bytes.
        raw.push_back('\0');
        for (int x = 0; x < size; ++x) {
            const Rgba p = px[size_t(y) * size + x];
            raw.push_back(char(p.c.r)), raw.push_back(char(p.c.g)), raw.push_back(char(p.c.b));
            raw.push_back(char(p.a));
        }
    }
    // compressBound gives a worst-case buffer, which is shrunk to the real deflated length after
    // compress2.
    uLongf zSize = compressBound(uLong(raw.size()));
    std::string z(zSize, '\0');
    if (compress2(reinterpret_cast<Bytef*>(z.data()), &zSize,
                  reinterpret_cast<const Bytef*>(raw.data()), uLong(raw.size()),
                  Z_BEST_COMPRESSION) != Z_OK)
        throw std::runtime_error("zlib could not compress the icon");
    z.resize(zSize);
    auto chunk = [](const std::string& type, const std::string& data) {
        std::string c;
        // The length counts only the data. The CRC covers the type and the data, not the length.
        PutBe32(c, uint32_t(data.size()));
        c += type + data;
        PutBe32(c, Crc32(type + data));
        return c;
    };
    std::string ihdr;
    PutBe32(ihdr, uint32_t(size)), PutBe32(ihdr, uint32_t(size));
    ihdr += std::string("\x08\x06\x00\x00\x00", 5);
    return "\x89PNG\r\n\x1a\n" + chunk("IHDR", ihdr) + chunk("IDAT", z) + chunk("IEND", "");
}

std::string Ico(const std::vector<IconImage>& images) {
    std::string s;
    Put16(s, 0), Put16(s, 1), Put16(s, uint16_t(images.size()));
    // Image data starts after the 6-byte header and one 16-byte entry per image. For the 13 images
    // of app.ico this is offset 214.
    uint32_t offset = uint32_t(6 + 16 * images.size());
    for (const IconImage& im : images) {
        // A size byte of 0 stands for 256 in an .ico directory.
        s.push_back(char(im.size >= 256 ? 0 : im.size)),
            s.push_back(char(im.size >= 256 ? 0 : im.size));
        // The colour count is 16 for the 4-bit entries and 0 for the others. The reserved byte
        // follows.
        s.push_back(char(im.bpp == 4 ? 16 : 0)), s.push_back('\0');
        Put16(s, 1), Put16(s, uint16_t(im.bpp)), Put32(s, uint32_t(im.data.size())),
            Put32(s, offset);
        offset += uint32_t(im.data.size());
    }
    for (const IconImage& im : images)
        s += im.data;
    return s;
}

} // namespace artgen
