// The right-button menu with its skin commands, and the tray icon.
#include "launcher_fixture.h"
#include "res/resource.h"
#include "ui/menu_tray.h"

namespace dorvex::test {
namespace {

using Menu = LauncherTest;

// The skin entries come first, with the current type checked, then a separator and the tray item.
// An unknown type such as 7 keeps only those last two.
TEST_F(Menu, ItemsBySkinType) {
    // Each item becomes its text, plus * when checked and - when a separator, so a whole menu
    // compares as one string.
    auto texts = [](int type) {
        std::string s;
        for (const MenuItem& i : SkinMenuItems(type))
            s += i.text + (i.flags & MF_CHECKED ? "*" : "") + (i.flags & MF_SEPARATOR ? "-" : "") +
                 ";";
        return s;
    };
    EXPECT_EQ(texts(100001), "Skin A*;Skin B;-;Tray;");
    EXPECT_EQ(texts(100002), "Skin A;Skin B*;-;Tray;");
    EXPECT_EQ(texts(7), "-;Tray;");
}

// A right click builds one popup at 307,641 and then passes the message (0x204, WM_RBUTTONDOWN) on
// to default handling. With m_bPcRoom set, no menu is built, but default handling still runs.
TEST_F(Menu, NoMenuInAPcRoomAndDefaultAfterTheMenu) {
    Settings();
    dlg.m_nScreenWidth = 1024;
    dlg.m_nScreenHeight = 768;
    dlg.LoadSkin();
    fake.Send(dlg, WM_RBUTTONDOWN, 0, MAKELPARAM(5, 6));
    EXPECT_EQ(fake.calls.back(), "Default 0x204");
    EXPECT_EQ(fake.menus.size(), 1u);
    EXPECT_EQ(fake.Count("TrackPopupMenu 307,641"), 1u);
    dlg.m_bPcRoom = TRUE;
    fake.Send(dlg, WM_RBUTTONDOWN, 0, MAKELPARAM(5, 6));
    EXPECT_EQ(fake.menus.size(), 1u);
    EXPECT_EQ(fake.Count("Default 0x204"), 2u);
}

// Choosing skin B writes TYPE and moves the window at skin B's 190x292 size. It then resizes and
// repaints and reloads the button rectangles. Choosing B again repeats all of it.
TEST_F(Menu, SkinSwitchWritesReloadsAndResizes) {
    Settings();
    dlg.m_nScreenWidth = 1024;
    dlg.m_nScreenHeight = 768;
    dlg.LoadSkin();
    fake.calls.clear();
    fake.Send(dlg, WM_COMMAND, ID_SKIN_B);
    EXPECT_EQ(profile_type(), 100002);
    EXPECT_EQ(fake.calls,
              (std::vector<std::string>{"HoldFolder C:\\VALMOR", // written only when protected
                                        "SetWindowPos 834,426 190x292 0x44",
                                        "SetWindowPos 0,0 190x292 0x2", "InvalidateRect erase"}));
    EXPECT_EQ(dlg.m_rcButton[3], (RECT{102, 176, 174, 276}));
    fake.Send(dlg, WM_COMMAND, ID_SKIN_B); // the same skin again: the whole switch runs again
    EXPECT_EQ(fake.Count("SetWindowPos 834,426"), 2u);
    std::string expected = SkinSections(100002);
    // The file equals the generated layout for 100002, so no other line or section moved.
    EXPECT_EQ(ReadFile(kIni), expected) << "only the TYPE line changed";
}

// An unwritable settings file cancels the switch. The type stays 100001 and the file is unchanged.
TEST_F(Menu, AReadOnlySettingsFileKeepsTheOldSkin) {
    Settings();
    dlg.m_nScreenWidth = 1024;
    dlg.m_nScreenHeight = 768;
    std::filesystem::permissions(Host(kIni), std::filesystem::perms::owner_read);
    fake.Send(dlg, WM_COMMAND, ID_SKIN_B);
    EXPECT_EQ(dlg.m_nSkinType, 100001);
    EXPECT_EQ(fake.window.x, 302) << "back to skin A's default place";
    EXPECT_EQ(ReadFile(kIni), SkinSections(100001));
}

// Hiding to the tray adds one icon. Single clicks and mouse moves return 0 and keep the window
// hidden, and a left double click restores it. Hiding again leaves the icon count at one.
TEST_F(Menu, TrayHideRestoreAndHideAgainWithOneIcon) {
    fake.Send(dlg, WM_COMMAND, ID_TRAY);
    EXPECT_FALSE(fake.window.visible);
    ASSERT_EQ(fake.trayIcons.size(), 1u);
    // What the shell is given must bring its clicks back to the dialog: the notifications
    // below use the callback message and id from the record, not the dialog's own constants.
    const TrayIconRecord icon = fake.trayIcons[0];
    EXPECT_EQ(icon.flags, UINT(NIF_MESSAGE | NIF_ICON | NIF_TIP)) << "message, icon and tip taken";
    EXPECT_EQ(HICON(icon.iconId), fake.window.bigIcon) << "the application's own icon";
    EXPECT_EQ(icon.tipUtf8, "Dorvex런처");
    for (LPARAM other : {LPARAM(WM_LBUTTONDOWN), LPARAM(WM_RBUTTONDOWN), LPARAM(WM_MOUSEMOVE)}) {
        EXPECT_EQ(fake.Send(dlg, icon.callbackMessage, icon.id, other), 0);
        EXPECT_FALSE(fake.window.visible);
    }
    fake.Send(dlg, icon.callbackMessage, icon.id, WM_LBUTTONDBLCLK);
    EXPECT_TRUE(fake.window.visible);
    EXPECT_TRUE(fake.window.foreground) << "shown again with the keyboard";
    EXPECT_EQ(fake.trayIcons.size(), 1u);
    fake.Send(dlg, WM_COMMAND, ID_TRAY);
    EXPECT_FALSE(fake.window.visible) << "a second add that fails still hides: the icon is there";
    EXPECT_EQ(fake.trayIcons.size(), 1u);
}

// When the shell refuses the icon, the window is shown again instead of staying hidden with no
// icon to bring it back.
TEST_F(Menu, AnIconThatCannotBeAddedShowsTheWindowAgain) {
    fake.trayAddSucceeds = false;
    fake.Send(dlg, WM_COMMAND, ID_TRAY);
    EXPECT_TRUE(fake.window.visible);
}

// The TaskbarCreated message re-adds the icon only after one was added. WM_DESTROY removes it.
TEST_F(Menu, ARecreatedTaskbarGetsTheIconBackAndTheEndRemovesIt) {
    Settings();
    fake.AnswerText(kPos, "0");
    LoaderCurrent();
    Open();
    const UINT taskbarCreated = fake.RegisterWindowMessage("TaskbarCreated");
    fake.Send(dlg, taskbarCreated);
    EXPECT_TRUE(fake.trayIcons.empty()) << "no icon had been added";
    fake.Send(dlg, WM_COMMAND, ID_TRAY);
    fake.trayIcons.clear(); // Explorer restarted
    fake.Send(dlg, taskbarCreated);
    EXPECT_EQ(fake.trayIcons.size(), 1u);
    fake.Send(dlg, WM_DESTROY);
    EXPECT_TRUE(fake.trayIcons.empty());
}

} // namespace
} // namespace dorvex::test
