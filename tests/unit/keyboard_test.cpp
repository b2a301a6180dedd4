// The keyboard: a focus through the four buttons, Space as a click, the menu keys as a right
// click, and the focus cue only once a key has been used.
#include "launcher_fixture.h"
#include "ui/content_buttons.h"
#include "ui/keyboard.h"

namespace dorvex::test {
namespace {

// Checks DecideKey and MoveFocus as a table, then sends keys through the dialog's
// PreTranslateMessage on a launcher opened as home. Each keyboard test checks what the fake
// recorded: requests, opened pages, started programs, menus and drawn focus cues. Focus is an
// index where 0 means none and 1 to 4 are the buttons, as the MoveFocus wrapping shows.
TEST(KeyboardDecision, Table) {
    using A = KeyAction;
    struct Case {
        const char* name;
        UINT message;
        WPARAM key;
        bool shift;
        int focus;
        KeyAction want;
    };
    // Shift+F10 opens the menu whether it arrives as WM_SYSKEYDOWN or WM_KEYDOWN, while F10 alone
    // passes through. Esc, Enter and Alt+F4 are consumed, which keeps the bar from closing.
    // Letters, F4 alone and key-up messages pass through as None.
    const Case cases[] = {
        {"Tab", WM_KEYDOWN, VK_TAB, false, 0, A::Next},
        {"Shift+Tab", WM_KEYDOWN, VK_TAB, true, 2, A::Previous},
        {"right", WM_KEYDOWN, VK_RIGHT, false, 1, A::Next},
        {"down", WM_KEYDOWN, VK_DOWN, false, 1, A::Next},
        {"left", WM_KEYDOWN, VK_LEFT, false, 1, A::Previous},
        {"up", WM_KEYDOWN, VK_UP, false, 1, A::Previous},
        {"Space on a button", WM_KEYDOWN, VK_SPACE, false, 3, A::Press},
        {"Space before any focus", WM_KEYDOWN, VK_SPACE, false, 0, A::Consumed},
        {"application key", WM_KEYDOWN, VK_APPS, false, 2, A::Menu},
        {"Shift+F10", WM_SYSKEYDOWN, VK_F10, true, 2, A::Menu},
        {"Shift+F10 as a plain key", WM_KEYDOWN, VK_F10, true, 2, A::Menu},
        {"F10 alone", WM_SYSKEYDOWN, VK_F10, false, 2, A::None},
        {"Esc", WM_KEYDOWN, VK_ESCAPE, false, 1, A::Consumed},
        {"Enter", WM_KEYDOWN, VK_RETURN, false, 1, A::Consumed},
        {"Alt+F4", WM_SYSKEYDOWN, VK_F4, false, 1, A::Consumed},
        {"a letter", WM_KEYDOWN, 'A', false, 1, A::None},
        {"F4 alone", WM_KEYDOWN, VK_F4, false, 1, A::None},
        {"a key let go", WM_KEYDOWN + 1, VK_SPACE, false, 1, A::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecideKey(c.message, c.key, c.shift, c.focus), c.want) << c.name;
    // The focus wraps both ways, and starts at either end.
    EXPECT_EQ(MoveFocus(0, A::Next), 1);
    EXPECT_EQ(MoveFocus(4, A::Next), 1);
    EXPECT_EQ(MoveFocus(0, A::Previous), 4);
    EXPECT_EQ(MoveFocus(1, A::Previous), 4);
    EXPECT_EQ(MoveFocus(2, A::Previous), 1);
}

class Keyboard : public LauncherTest {
protected:
    void SetUp() override { OpenAsHome(); }
    // Holds Shift by putting VK_SHIFT in fake.keysDown for this one message only, and reports
    // whether PreTranslateMessage consumed the key; the MSG carries only the message and the key.
    bool Key(WPARAM key, bool shift = false, UINT message = WM_KEYDOWN) {
        if (shift)
            fake.keysDown.insert(VK_SHIFT);
        const bool consumed = dlg.PreTranslateMessage(MSG{message, key, 0}) != FALSE;
        fake.keysDown.clear();
        return consumed;
    }
};

// Two Tabs move the focus from 0 to 1 to 2, which is the novels button; Space then makes the same
// kPos query and opens the same page a click would.
TEST_F(Keyboard, TabTabSpaceOpensNovelsExactlyAsAClick) {
    EXPECT_TRUE(Key(VK_TAB));
    EXPECT_TRUE(Key(VK_TAB));
    EXPECT_TRUE(fake.requests.empty()) << "moving the focus asks nothing";
    EXPECT_TRUE(Key(VK_SPACE));
    EXPECT_EQ(fake.requests, std::vector<std::string>{kPos}) << "the click's own query";
    EXPECT_EQ(fake.opened, std::vector<std::string>{WebServer + paths::kHomeNovel});
}

// Shift+Tab from no focus wraps to 4, the player. The player's path comes from the user registry
// string and must exist and be startable before Space starts it.
TEST_F(Keyboard, ShiftTabWrapsToThePlayer) {
    const std::string player = "C:\\ALSong\\ALSong.exe";
    fake.userStrings["Software\\ESTsoft\\ALSong\\ProgramPath"] = player;
    fake.startablePrograms = {player};
    WriteFile(player, "MZ");
    EXPECT_TRUE(Key(VK_TAB, true));
    EXPECT_EQ(dlg.m_nFocusButton, 4);
    EXPECT_TRUE(Key(VK_SPACE));
    EXPECT_EQ(fake.started, std::vector<std::string>{player});
    EXPECT_TRUE(fake.opened.empty());
}

TEST_F(Keyboard, TypingOpensNothingAndAsksNothing) {
    for (WPARAM key : {WPARAM('A'), WPARAM('1'), VK_SPACE, VK_RETURN, VK_ESCAPE})
        Key(key);
    EXPECT_TRUE(fake.requests.empty());
    EXPECT_TRUE(fake.opened.empty());
    EXPECT_FALSE(fake.endResult.has_value()) << "the bar never closes from the keyboard";
}

TEST_F(Keyboard, TheMenuKeysOpenTheMenuAtTheFocusedButtonButNotInAPcRoom) {
    Key(VK_RIGHT);
    Key(VK_RIGHT);
    EXPECT_TRUE(Key(VK_APPS));
    ASSERT_EQ(fake.menus.size(), 1u);
    const RECT& b = dlg.m_rcButton[1];
    // Two Rights reach button 2, stored at m_rcButton[1]. The expected menu point adds 302 and 635
    // to that button's centre, the same point a right click there uses.
    EXPECT_EQ(fake.Count("TrackPopupMenu " + std::to_string(302 + (b.left + b.right) / 2) + "," +
                         std::to_string(635 + (b.top + b.bottom) / 2)),
              1u)
        << "at button 2, as a right click there";
    EXPECT_TRUE(Key(VK_F10, true, WM_SYSKEYDOWN));
    EXPECT_EQ(fake.menus.size(), 2u);
    dlg.m_bPcRoom = TRUE;
    EXPECT_TRUE(Key(VK_APPS));
    EXPECT_EQ(fake.menus.size(), 2u) << "no menu in a PC room";
}

// A click at 150,20 followed by a paint draws no cue. A Tab invalidates the window, and the next
// paint draws one cue strictly inside the first button. Hovering repaints that button's hover
// image, so the cue must be drawn again.
TEST_F(Keyboard, TheFocusCueShowsOnlyOnceAKeyWasUsed) {
    fake.Send(dlg, WM_LBUTTONDOWN, 0, MAKELPARAM(150, 20));
    fake.Send(dlg, WM_PAINT);
    EXPECT_TRUE(fake.focusCues.empty()) << "never after a mouse click";
    Key(VK_TAB);
    EXPECT_GE(fake.Count("InvalidateRect"), 1u);
    fake.Send(dlg, WM_PAINT);
    ASSERT_EQ(fake.focusCues.size(), 1u);
    const RECT& cue = fake.focusCues[0];
    const RECT& b = dlg.m_rcButton[0];
    EXPECT_TRUE(cue.left > b.left && cue.right < b.right && cue.top > b.top &&
                cue.bottom < b.bottom)
        << "inside button 1";
    fake.Send(dlg, WM_MOUSEMOVE, 0, MAKELPARAM(150, 20));
    EXPECT_EQ(fake.focusCues.size(), 2u) << "drawn again over the hover image";
}

} // namespace
} // namespace dorvex::test
