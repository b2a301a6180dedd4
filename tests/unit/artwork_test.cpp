// The image rules on artgen's output, and the generated settings file against the images.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <vector>

#include "layout.h"
#include "platform/keyed_image.h"
#include "platform/posix/profile_posix.h"

namespace artgen {
namespace {

struct Bitmap {
    int w = 0, h = 0, bpp = 0;
    std::vector<Rgb> px; // top-down
    Rgb at(int x, int y) const { return px[size_t(y) * w + x]; }
};

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

uint32_t U32(const std::string& s, size_t o) {
    return uint32_t(uint8_t(s[o])) | uint32_t(uint8_t(s[o + 1])) << 8 |
           uint32_t(uint8_t(s[o + 2])) << 16 | uint32_t(uint8_t(s[o + 3])) << 24;
}

Bitmap Load(int id) {
    const std::string f =
        Slurp(std::string(DORVEX_ART_DIR) + "/bmp/" + std::to_string(id) + ".bmp");
    Bitmap b;
    if (f.size() < 54 || f.substr(0, 2) != "BM")
        return b;
    EXPECT_EQ(U32(f, 14), 40u) << id << ": a 40-byte BITMAPINFOHEADER";
    EXPECT_EQ(U32(f, 30), 0u) << id << ": BI_RGB";
    b.w = int(U32(f, 18));
    b.h = int(U32(f, 22)); // positive: bottom-up
    b.bpp = uint8_t(f[28]);
    const size_t stride = (size_t(b.w) * 3 + 3) & ~size_t(3);
    const size_t off = U32(f, 10);
    if (b.bpp != 24 || off + stride * size_t(b.h) > f.size())
        return b;
    for (int y = 0; y < b.h; ++y) {
        const size_t row = off + stride * size_t(b.h - 1 - y);
        for (int x = 0; x < b.w; ++x)
            b.px.push_back({uint8_t(f[row + x * 3 + 2]), uint8_t(f[row + x * 3 + 1]),
                            uint8_t(f[row + x * 3])});
    }
    return b;
}

using dorvex::kBaseDpi;
using dorvex::ScaleLength;

// Image `id` of the set drawn at `dpi`, as the launcher stores it.
Bitmap LoadStored(int id, int dpi) {
    int set = 0;
    while (dorvex::kSkinSetDpis[size_t(set)] != dpi)
        ++set;
    const std::string f = Slurp(std::string(DORVEX_ART_DIR) + "/skins/" +
                                std::to_string(dorvex::SkinResourceId(id, set)) + ".dsk");
    Bitmap b;
    const std::optional<dorvex::KeyedImage> img = dorvex::DecodeRuns(f);
    if (!img)
        return b;
    b.w = img->width;
    b.h = img->height;
    b.bpp = 24;
    for (uint32_t p : img->px)
        b.px.push_back({uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)});
    return b;
}

// Button n's hit rectangle at `dpi` (window pixels).
bool InButton(const Skin& s, int n, int x, int y, int dpi = kBaseDpi) {
    const Button& b = s.buttons[n];
    return x >= ScaleLength(b.x, dpi) && x < ScaleLength(b.x + s.btnWidth, dpi) &&
           y >= ScaleLength(b.y, dpi) && y < ScaleLength(b.y + s.btnHeight, dpi);
}

// A colour within 120 of magenta (as a distance in RGB): magenta itself off by a little, or a
// soft fringe that blends a third of an edge's colour into magenta. The skins' own colours
// stay further off; the nearest, the comics-purple gradient, is 135 away.
bool NearMagenta(Rgb c) {
    const int dr = 255 - c.r, dg = c.g, db = 255 - c.b;
    return !(c == kMagenta) && dr * dr + dg * dg + db * db < 120 * 120;
}

void CheckSkinAt(const Skin& s, int dpi) {
    const Bitmap idle = LoadStored(s.idle, dpi);
    const int w = ScaleLength(s.width, dpi), h = ScaleLength(s.height, dpi);
    ASSERT_EQ(idle.w, w) << s.type << " at " << dpi;
    ASSERT_EQ(idle.h, h) << s.type << " at " << dpi;
    for (const Rgb& c : idle.px)
        ASSERT_FALSE(NearMagenta(c)) << s.type << " at " << dpi;
    for (int n = 0; n < 4; ++n) {
        for (int id : {s.hover[n], s.pressed[n]}) {
            const Bitmap img = LoadStored(id, dpi);
            ASSERT_EQ(img.w, w) << id;
            ASSERT_EQ(img.h, h) << id;
            bool differs = false;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const Rgb a = idle.at(x, y), b = img.at(x, y);
                    ASSERT_EQ(a == kMagenta, b == kMagenta)
                        << id << " at " << dpi << ": " << x << "," << y;
                    ASSERT_FALSE(NearMagenta(b)) << id << " at " << dpi << ": " << x << "," << y;
                    if (!(a == b)) {
                        ASSERT_TRUE(InButton(s, n, x, y, dpi))
                            << id << " at " << dpi << " differs outside its button at " << x << ","
                            << y;
                        differs = true;
                    }
                }
            EXPECT_TRUE(differs) << id << " at " << dpi << " looks like the idle image";
        }
    }
    if (s.type == 100001) {
        // The bar fills the rows from 29 down, but for its two rounded upper corners (radius
        // 16); above it only the button icons rise.
        const int corner = ScaleLength(16, dpi);
        for (int y = ScaleLength(kBarTop, dpi); y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const bool inCorner =
                    y < ScaleLength(kBarTop + 16, dpi) && (x < corner || x >= w - corner);
                if (!inCorner) {
                    ASSERT_FALSE(idle.at(x, y) == kMagenta) << dpi << ": " << x << "," << y;
                }
            }
        for (int y = 0; y < kBarTop * dpi / kBaseDpi; ++y)
            for (int x = 0; x < w; ++x) {
                if (!(idle.at(x, y) == kMagenta)) {
                    ASSERT_TRUE(InButton(s, 0, x, y, dpi) || InButton(s, 1, x, y, dpi) ||
                                InButton(s, 2, x, y, dpi) || InButton(s, 3, x, y, dpi))
                        << dpi << ": " << x << "," << y;
                }
            }
        EXPECT_TRUE(idle.at(0, ScaleLength(kBarTop, dpi)) == kMagenta) << "rounded upper corner";
    } else {
        for (auto [x, y] : {std::pair{0, 0}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}})
            EXPECT_TRUE(idle.at(x, y) == kMagenta) << "rounded corner " << x << "," << y;
        EXPECT_FALSE(idle.at(w / 2, h / 2) == kMagenta);
    }
}

TEST(Artwork, EveryImageFollowsTheRulesOfItsSkinAtEveryScale) {
    for (const Skin& s : kSkins)
        for (int dpi : dorvex::kSkinSetDpis)
            CheckSkinAt(s, dpi);
}

// An edge drawn at a scale is as hard as at 100 %: across the bar's top edge and a tile's left
// edge, a row or column goes from key straight to the shape's colour.
TEST(Artwork, EdgesAreAsSharpAtEveryScale) {
    const Skin& a = kSkins[0];
    for (int dpi : dorvex::kSkinSetDpis) {
        const Bitmap idle = LoadStored(a.idle, dpi);
        ASSERT_EQ(idle.w, ScaleLength(a.width, dpi));
        // Down the middle column between buttons 1 and 2: magenta, then at once the bar.
        const int x = ScaleLength(a.buttons[0].x + a.btnWidth + 15, dpi);
        int changes = 0, edge = -1;
        for (int y = 1; y < idle.h; ++y)
            if ((idle.at(x, y) == kMagenta) != (idle.at(x, y - 1) == kMagenta))
                ++changes, edge = y;
        EXPECT_EQ(changes, 1) << dpi;
        // The bar's top edge: row 29 at 100 %, times the scale (a half row either way where the
        // product ends in a half).
        EXPECT_LE(std::abs(edge - ScaleLength(kBarTop, dpi)), 1) << dpi;
        // Along a row through button 2's middle, from the bar's background into the tile: the
        // background, the rim, the tile, and never a colour that is none of them.
        const Button& b = a.buttons[1];
        const int y = ScaleLength(b.y + a.btnHeight / 2, dpi);
        std::set<uint32_t> seen;
        for (int px = ScaleLength(b.x - 8, dpi); px < ScaleLength(b.x + 6, dpi); ++px) {
            const Rgb c = idle.at(px, y);
            seen.insert(uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b);
        }
        EXPECT_EQ(seen.size(), 3u) << dpi;
    }
}

// A scale between two sets: the nearest larger set's image scaled down pixel for pixel keeps
// the key exact, and brings no colour the drawn set lacks.
TEST(Artwork, ScalesBetweenSetsKeepTheKeyExact) {
    for (const Skin& s : kSkins) {
        for (int dpi : {106, 110, 130, 160, 180, 216}) {
            const int set = dorvex::SkinSetFor(dpi);
            const Bitmap src = LoadStored(s.idle, dorvex::kSkinSetDpis[size_t(set)]);
            dorvex::KeyedImage k;
            k.width = src.w;
            k.height = src.h;
            std::set<uint32_t> colours;
            for (const Rgb& c : src.px) {
                k.px.push_back(uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b);
                colours.insert(k.px.back());
            }
            const dorvex::KeyedImage out =
                dorvex::ScaleKeyed(k, ScaleLength(s.width, dpi), ScaleLength(s.height, dpi));
            ASSERT_EQ(out.px.size(), size_t(out.width) * size_t(out.height));
            for (uint32_t p : out.px) {
                ASSERT_TRUE(colours.count(p)) << dpi;
                ASSERT_FALSE(NearMagenta({uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)}));
            }
        }
    }
}

TEST(Artwork, TheSettingsFileCoversEachIconWithItsButton) {
    const std::string ini = Slurp(std::string(DORVEX_ART_DIR) + "/DorvexManager.ini");
    EXPECT_EQ(dorvex::profile::ReadInt(ini, "SKIN", "TYPE", 0), 100001);
    for (const Skin& s : kSkins) {
        const std::string sec = std::to_string(s.type);
        const int w = dorvex::profile::ReadInt(ini, sec, "WIDTH", 0);
        const int h = dorvex::profile::ReadInt(ini, sec, "HEIGHT", 0);
        const int bw = dorvex::profile::ReadInt(ini, sec, "BTNWIDTH", 0);
        const int bh = dorvex::profile::ReadInt(ini, sec, "BTNHEIGHT", 0);
        EXPECT_EQ(w, s.width);
        EXPECT_EQ(h, s.height);
        const Bitmap idle = Load(s.idle);
        for (int n = 1; n <= 4; ++n) {
            const int x =
                dorvex::profile::ReadInt(ini, sec, "BTN" + std::to_string(n) + "TOPX", -1);
            const int y =
                dorvex::profile::ReadInt(ini, sec, "BTN" + std::to_string(n) + "TOPY", -1);
            ASSERT_TRUE(x >= 0 && y >= 0 && x + bw <= w && y + bh <= h) << sec << " button " << n;
            // The rectangle's centre and the middle of each edge lie on the icon.
            for (auto [px, py] : {std::pair{x + bw / 2, y + bh / 2},
                                  {x + bw / 2, y + 3},
                                  {x + bw / 2, y + bh - 4},
                                  {x + 3, y + bh / 2},
                                  {x + bw - 4, y + bh / 2}})
                EXPECT_FALSE(idle.at(px, py) == kMagenta)
                    << sec << " button " << n << " at " << px << "," << py;
        }
    }
}

} // namespace
} // namespace artgen
