// The PE version reader on real program files and on damaged copies of them.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/pe_version.h"

namespace dorvex::pe {
namespace {

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A program file of the Windows build; empty when that build is not there.
std::string WindowsBuildFile(const char* name) {
    return Slurp(std::string(DORVEX_WINDOWS_EXE_DIR) + "/" + name);
}

TEST(PeVersion, ReadsTheStandInLoadersVersion) {
    const std::string image = WindowsBuildFile("LauncherLoader.exe");
    if (image.empty())
        GTEST_SKIP() << "the Windows build is not there";
    const auto v = ReadFileVersion(image);
    ASSERT_TRUE(v.has_value());
    std::string text = std::to_string((*v)[0]) + "." + std::to_string((*v)[1]) + "." +
                       std::to_string((*v)[2]) + "." + std::to_string((*v)[3]);
    EXPECT_EQ(text, DORVEX_LOADER_VERSION);
}

// Loaders built with known versions: parts above 32767 must not come out negative or wrapped.
TEST(PeVersion, ReadsKnownVersionsOfBuiltLoaders) {
    const struct {
        const char* file;
        std::array<uint16_t, 4> version;
    } cases[] = {
        {"loader_old.exe", {1, 0, 0, 0}},
        {"loader_high.exe", {40000, 32768, 65535, 1}},
        {"loader_zero.exe", {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        const std::string image = Slurp(std::string(DORVEX_TEST_LOADER_DIR) + "/" + c.file);
        if (image.empty())
            GTEST_SKIP() << "the Windows build's test loaders are not there";
        EXPECT_EQ(ReadFileVersion(image), c.version) << c.file;
    }
}

TEST(PeVersion, AProgramWithoutVersionResourceHasNone) {
    const std::string exe = WindowsBuildFile("DorvexLauncher.exe");
    if (exe.empty())
        GTEST_SKIP() << "the Windows build is not there";
    EXPECT_FALSE(ReadFileVersion(exe).has_value());
}

TEST(PeVersion, TruncatedAndCorruptedCopiesNeverReadOutside) {
    const std::string image = WindowsBuildFile("LauncherLoader.exe");
    if (image.empty())
        GTEST_SKIP() << "the Windows build is not there";
    const auto good = ReadFileVersion(image);
    // Every truncation: nothing, or the same version, never anything else.
    for (size_t n = 0; n < image.size(); n += 7) {
        const auto v = ReadFileVersion(std::string_view(image).substr(0, n));
        if (v) {
            EXPECT_EQ(v, good) << n;
        }
    }
    // Every byte of the headers and of the resource section at the end set to extremes. Outside
    // the version block a damaged copy reads as the good version or as none, never as other
    // bytes; a damaged file-version field reads as what it now holds, or none. (Damage inside
    // the rest of the block moves where Windows itself reads: wine_version_agreement holds the
    // reader to the system there.)
    const std::string signature("\xBD\x04\xEF\xFE", 4); // VS_FIXEDFILEINFO.dwSignature
    const size_t fixed = image.find(signature);
    ASSERT_NE(fixed, std::string::npos);
    const size_t block = fixed - 40; // VS_VERSIONINFO: three words, the key, padding
    const size_t blockEnd = block + (uint8_t(image[block]) | uint8_t(image[block + 1]) << 8);
    auto held = [&](const std::string& copy) {
        auto u16 = [&](size_t at) {
            return uint16_t(uint8_t(copy[at]) | uint8_t(copy[at + 1]) << 8);
        };
        // dwFileVersionMS, then dwFileVersionLS, each with its high word first.
        return std::array<uint16_t, 4>{u16(fixed + 10), u16(fixed + 8), u16(fixed + 14),
                                       u16(fixed + 12)};
    };
    ASSERT_EQ(held(image), good);
    size_t checked = 0;
    for (size_t i = 0; i < image.size(); i = i == 1024 ? std::max(i, image.size() - 2048) : i + 1) {
        const bool versionField = i >= fixed + 8 && i < fixed + 16;
        if (i >= block && i < blockEnd && !versionField)
            continue;
        for (char b : {char(0x00), char(0xFF), char(0x7F)}) {
            std::string copy = image;
            copy[i] = b;
            const auto v = ReadFileVersion(copy);
            const auto want = versionField ? held(copy) : *good;
            EXPECT_TRUE(!v || *v == want) << "byte " << i << " set to " << int(uint8_t(b));
            ++checked;
        }
    }
    EXPECT_GT(checked, 3000u);
    EXPECT_FALSE(ReadFileVersion("MZ").has_value());
    EXPECT_FALSE(ReadFileVersion("<html>not a program</html>").has_value());
}

} // namespace
} // namespace dorvex::pe
