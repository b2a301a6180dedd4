// A launcher dialog over the fake platform, with a settings file of the generated layout.
#pragma once

#include "app/DorvexLauncherApp.h"
#include "net/install_dir.h"
#include "net/loader_update.h"
#include "net/servers.h"
#include "skin/settings_file.h"
#include "skin/skin_table.h"
#include "test_support.h"
#include "ui/DorvexLauncherDlg.h"

namespace dorvex::test {

// The settings file the service serves, with SKIN/TYPE = `type`.
inline std::string SkinSections(int type) {
    return DefaultSettingsText(type);
}

class LauncherTest : public FakeTest {
protected:
    const std::string kIni = std::string(kInstallDirC) + "\\" + kSettingsFileName;
    const std::string kPos = WebServer + paths::kPositionQuery;
    const std::string kPos2 = WebServer + paths::kBusinessPlacementQuery;
    const std::string kVersion = WebServer + paths::kVersionQuery + kLoaderFileName;
    const std::string kLoader = WebServer + paths::kLoaderFile;
    const std::string kLoaderPath = std::string(kInstallDirC) + "\\" + kLoaderFileName;

    void Settings(int type = 100001) { WriteFile(kIni, SkinSections(type)); }
    // The loader check finds its copy current, so it stays out of the way of other tests.
    void LoaderCurrent() {
        WriteFile(kLoaderPath, "MZ");
        fake.fileVersions[kLoaderPath] = {3, 1, 4, 1};
        fake.AnswerText(kVersion, "3.1.4.1");
    }
    // Runs the dialog's initialisation and returns with the window open.
    void Open() {
        fake.window = FakeWindow{};
        fake.window.exists = fake.window.visible = true;
        fake.Attach(&dlg);
        fake.Send(dlg, WM_INITDIALOG);
    }
    // A home user's window, open, with what its start did forgotten.
    void OpenAsHome() {
        Settings();
        LoaderCurrent();
        fake.AnswerText(kPos, "0");
        Open();
        fake.calls.clear();
        fake.requests.clear();
        fake.opened.clear();
    }
    // SKIN/TYPE as the launcher would read it now.
    int profile_type() { return fake.GetPrivateProfileInt("SKIN", "TYPE", -1, kIni); }
    void TearDown() override { fake.Attach(nullptr); }

    CDorvexLauncherDlg dlg;
};

} // namespace dorvex::test
