// Draws every skin bitmap and icon of the launcher from code and writes the DorvexManager.ini
// that matches them, and the resource list of the skin bitmaps, from the skin table, so that
// images, metrics and resource ids cannot drift apart.
//
//   artgen OUTDIR     writes OUTDIR/skins/<resource id>.dsk (every image at every scale of
//                     dorvex::kSkinSetDpis), OUTDIR/bmp/<id>.bmp (100 %), OUTDIR/skins.rc,
//                     OUTDIR/skin-sizes.txt, OUTDIR/app.ico, OUTDIR/tray.ico,
//                     OUTDIR/DorvexManager.ini
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "drawing.h"
#include "encoders.h"
#include "platform/keyed_image.h"

namespace {

using namespace artgen;

void Save(const std::filesystem::path& p, const std::string& data) {
    std::ofstream out(p, std::ios::binary);
    out << data;
    if (!out)
        throw std::runtime_error("cannot write " + p.string());
}

dorvex::KeyedImage Keyed(const Image& img) {
    dorvex::KeyedImage k;
    k.width = img.w;
    k.height = img.h;
    k.px.reserve(img.px.size());
    for (const Rgb& c : img.px)
        k.px.push_back(uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b);
    return k;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: artgen OUTDIR\n");
        return 2;
    }
    try {
        const std::filesystem::path out = argv[1];
        std::filesystem::create_directories(out / "skins");
        std::filesystem::create_directories(out / "bmp");
        // The resource script includes this list, so every id of the table has its image at
        // every scale.
        std::string rc = "// Written by artgen from the skin table.\n";
        std::string sizes = "# scale, images, stored bytes, bitmap bytes\n";
        for (size_t set = 0; set < dorvex::kSkinSetDpis.size(); ++set) {
            const int dpi = dorvex::kSkinSetDpis[set];
            size_t stored = 0, raw = 0, count = 0;
            const auto put = [&](int id, const Image& img) {
                const int res = dorvex::SkinResourceId(id, int(set));
                const std::string name = "skins/" + std::to_string(res) + ".dsk";
                const std::string data = dorvex::EncodeRuns(Keyed(img));
                Save(out / name, data);
                // The 100 % images as plain bitmaps too: the benchmark's lower bound loads
                // one the way a program without our format would.
                if (set == 0)
                    Save(out / "bmp" / (std::to_string(id) + ".bmp"), Bmp24(img));
                rc += std::to_string(res) + " RCDATA \"" + name + "\"\n";
                stored += data.size();
                raw += size_t((img.w * 3 + 3) & ~3) * img.h + 40;
                ++count;
            };
            for (const Skin& skin : kSkins) {
                put(skin.idle, DrawSkin(skin, 0, Look::Idle, dpi));
                for (int i = 0; i < 4; ++i) {
                    put(skin.hover[i], DrawSkin(skin, i + 1, Look::Hover, dpi));
                    put(skin.pressed[i], DrawSkin(skin, i + 1, Look::Pressed, dpi));
                }
            }
            sizes += std::to_string(dpi * 100 / dorvex::kBaseDpi) + "% " + std::to_string(count) +
                     " " + std::to_string(stored) + " " + std::to_string(raw) + "\n";
        }
        Save(out / "skin-sizes.txt", sizes);
        Save(out / "skins.rc", rc);
        std::vector<IconImage> app;
        for (int size : {16, 24, 32, 48})
            for (int bpp : {4, 8, 32})
                app.push_back({size, bpp, IconDib(RenderIcon(size, false), size, bpp)});
        app.push_back({256, 32, Png(RenderIcon(256, false), 256)});
        Save(out / "app.ico", Ico(app));
        // The tray takes the system's small-icon size, which grows with the display scale.
        std::vector<IconImage> tray;
        for (int size : {16, 20, 24, 32, 40})
            tray.push_back({size, 4, IconDib(RenderIcon(size, true), size, 4)});
        Save(out / "tray.ico", Ico(tray));
        Save(out / "DorvexManager.ini", dorvex::DefaultSettingsText());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "artgen: %s\n", e.what());
        return 1;
    }
    return 0;
}
