// The answer readings and the placement decision on any three answers: the position query,
// the PC-room query and the business query answer with the input's three parts (split at NUL
// bytes). The launcher opens on every combination with one of its two skins, inside the screen
// or at a place the servers gave, and never ends up with an exception or a box.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "net/http.h"
#include "net/install_dir.h"
#include "net/loader_update.h"
#include "net/servers.h"
#include "platform/fake/platform_fake.h"
#include "skin/settings_file.h"
#include "skin/skin_table.h"
#include "ui/DorvexLauncherDlg.h"
#include "ui/answer_reading.h"
#include "ui/messages.h"

namespace {

std::string Part(std::string_view input, int n) {
    size_t start = 0;
    for (int i = 0; i < n; ++i) {
        const size_t nul = input.find('\0', start);
        if (nul == std::string_view::npos)
            return {};
        start = nul + 1;
    }
    const size_t end = input.find('\0', start);
    return std::string(
        input.substr(start, end == std::string_view::npos ? input.npos : end - start));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace dorvex;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string pos = Part(input, 0), pcroom = Part(input, 1), pos2 = Part(input, 2);

    // The pure readings first: no input makes them fail.
    (void)ReadAsNumber(pos);
    for (int n = 0; n < 4; ++n) {
        (void)ExtractField(pos, n, ',');
        (void)ExtractField(pos2, n, '|');
    }
    for (int code = -1; code <= 10; ++code) {
        const auto p = PositionCodePlace(code, 1024, 768, 420, 83);
        if (p && (p->x < 0 || p->y < 0 || p->x + 420 > 1024 || p->y + 83 > 768))
            abort();
    }

    static const std::string root = [] {
        auto dir = std::filesystem::temp_directory_path() /
                   ("dorvex-fuzz-answers-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        return dir.string();
    }();
    std::filesystem::remove_all(root + "/c");
    FakePlatform fake(root);
    Platform::Set(&fake);
    g_strSettingsPath = std::string(kInstallDirC) + "\\" + kSettingsFileName;
    std::filesystem::create_directories(fake.HostPath(kInstallDirC));
    std::ofstream(fake.HostPath(g_strSettingsPath), std::ios::binary) << DefaultSettingsText();
    fake.AnswerText(WebServer + paths::kPositionQuery, pos);
    // The key the launcher sends is the answer as it read it: without CR and LF bytes.
    const std::string key = ApplyLineRule(pos);
    if (IsPcRoomKey(key))
        fake.AnswerText(WebServer + paths::kPcRoomQuery + key, pcroom);
    // The business query goes to the web server, like every query of the launcher.
    fake.AnswerText(WebServer + paths::kBusinessPlacementQuery, pos2);
    fake.AnswerText(WebServer + paths::kVersionQuery + kLoaderFileName, "");
    fake.Unreachable(WebServer + paths::kLoaderFile);
    {
        CDorvexLauncherDlg dlg;
        fake.window = FakeWindow{};
        fake.window.exists = fake.window.visible = true;
        fake.Send(dlg, WM_INITDIALOG);
        const FakeWindow& w = fake.window;
        const bool skinA = w.cx == 420 && w.cy == 83, skinB = w.cx == 190 && w.cy == 292;
        if (!skinA && !skinB)
            abort();
        // Every query answers, so the one box this start shows is the loader download's
        // server error: anything else is an answer the launcher could not take.
        if (fake.boxes != std::vector<std::string>{std::string(kServerErrorText) + "|0x30"})
            abort();
        // A business answer was asked for exactly when the answers made a business customer.
        const bool business = fake.Count("OpenUrl " + WebServer + paths::kBusinessPlacementQuery);
        if (business != (dlg.m_bB2B == TRUE))
            abort();
    }
    Platform::Set(nullptr);
    return 0;
}
