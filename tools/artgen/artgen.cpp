// Draws every skin bitmap and icon of the launcher from code and writes the DorvexManager.ini
// that matches them, and the resource list of the skin bitmaps, from the skin table, so that
// images, metrics and resource ids cannot drift apart.
//
//   artgen OUTDIR     writes OUTDIR/bmp/<id>.bmp, OUTDIR/skins.rc, OUTDIR/app.ico,
//                     OUTDIR/tray.ico, OUTDIR/DorvexManager.ini
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "drawing.h"
#include "encoders.h"

namespace {

using namespace artgen;

void Save(const std::filesystem::path& p, const std::string& data) {
    std::ofstream out(p, std::ios::binary);
    out << data;
    if (!out)
        throw std::runtime_error("cannot write " + p.string());
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: artgen OUTDIR\n");
        return 2;
    }
    try {
        const std::filesystem::path out = argv[1];
        std::filesystem::create_directories(out / "bmp");
        for (const Skin& skin : kSkins) {
            Save(out / "bmp" / (std::to_string(skin.idle) + ".bmp"),
                 Bmp24(DrawSkin(skin, 0, Look::Idle)));
            for (int i = 0; i < 4; ++i) {
                Save(out / "bmp" / (std::to_string(skin.hover[i]) + ".bmp"),
                     Bmp24(DrawSkin(skin, i + 1, Look::Hover)));
                Save(out / "bmp" / (std::to_string(skin.pressed[i]) + ".bmp"),
                     Bmp24(DrawSkin(skin, i + 1, Look::Pressed)));
            }
        }
        // The resource script includes this list, so every id of the table has its bitmap.
        std::string rc = "// Written by artgen from the skin table.\n";
        for (const Skin& skin : kSkins) {
            rc += std::to_string(skin.idle) + " BITMAP \"bmp/" + std::to_string(skin.idle) +
                  ".bmp\"\n";
            for (int i = 0; i < 4; ++i)
                for (int id : {skin.hover[i], skin.pressed[i]})
                    rc += std::to_string(id) + " BITMAP \"bmp/" + std::to_string(id) + ".bmp\"\n";
        }
        Save(out / "skins.rc", rc);
        std::vector<IconImage> app;
        for (int size : {16, 24, 32, 48})
            for (int bpp : {4, 8, 32})
                app.push_back({size, bpp, IconDib(RenderIcon(size, false), size, bpp)});
        app.push_back({256, 32, Png(RenderIcon(256, false), 256)});
        Save(out / "app.ico", Ico(app));
        Save(out / "tray.ico", Ico({{16, 4, IconDib(RenderIcon(16, true), 16, 4)},
                                    {32, 4, IconDib(RenderIcon(32, true), 32, 4)}}));
        Save(out / "DorvexManager.ini", dorvex::DefaultSettingsText());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "artgen: %s\n", e.what());
        return 1;
    }
    return 0;
}
