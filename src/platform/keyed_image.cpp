#include "platform/keyed_image.h"

namespace dorvex {

namespace {
constexpr std::string_view kMagic = "DSK1";
constexpr size_t kHeader = 8;
constexpr int kMaxSide = 0xFFFF;
} // namespace

std::string EncodeRuns(const KeyedImage& img) {
    std::string out(kMagic);
    for (int v : {img.width, img.height}) {
        out += char(v & 0xFF);
        out += char((v >> 8) & 0xFF);
    }
    const size_t n = img.px.size();
    for (size_t i = 0; i < n;) {
        size_t run = 1;
        while (i + run < n && run < 255 && img.px[i + run] == img.px[i])
            ++run;
        const uint32_t c = img.px[i];
        out += char(run);
        out += char(c & 0xFF);
        out += char((c >> 8) & 0xFF);
        out += char((c >> 16) & 0xFF);
        i += run;
    }
    return out;
}

std::optional<KeyedImage> DecodeRuns(std::string_view data) {
    if (data.size() < kHeader || data.substr(0, 4) != kMagic)
        return std::nullopt;
    const auto u16 = [&](size_t o) {
        return int(uint8_t(data[o])) | int(uint8_t(data[o + 1])) << 8;
    };
    KeyedImage img;
    img.width = u16(4);
    img.height = u16(6);
    const size_t total = size_t(img.width) * size_t(img.height);
    if (img.width <= 0 || img.height <= 0 || (data.size() - kHeader) % 4 != 0)
        return std::nullopt;
    img.px.reserve(total);
    for (size_t o = kHeader; o < data.size(); o += 4) {
        const size_t run = uint8_t(data[o]);
        if (run == 0 || img.px.size() + run > total)
            return std::nullopt;
        const uint32_t c = uint32_t(uint8_t(data[o + 1])) | uint32_t(uint8_t(data[o + 2])) << 8 |
                           uint32_t(uint8_t(data[o + 3])) << 16;
        img.px.insert(img.px.end(), run, c);
    }
    if (img.px.size() != total)
        return std::nullopt;
    return img;
}

KeyedImage ScaleKeyed(const KeyedImage& src, int w, int h) {
    KeyedImage out;
    if (w <= 0 || h <= 0 || src.width <= 0 || src.height <= 0 || w > kMaxSide || h > kMaxSide)
        return out;
    out.width = w;
    out.height = h;
    out.px.resize(size_t(w) * size_t(h));
    // The source pixel under each output pixel's centre.
    std::vector<int> column(size_t(w), 0);
    for (int x = 0; x < w; ++x)
        column[size_t(x)] = int((int64_t(2 * x + 1) * src.width) / (2 * int64_t(w)));
    for (int y = 0; y < h; ++y) {
        const int sy = int((int64_t(2 * y + 1) * src.height) / (2 * int64_t(h)));
        const uint32_t* row = &src.px[size_t(sy) * size_t(src.width)];
        uint32_t* dst = &out.px[size_t(y) * size_t(w)];
        for (int x = 0; x < w; ++x)
            dst[x] = row[column[size_t(x)]];
    }
    return out;
}

} // namespace dorvex
