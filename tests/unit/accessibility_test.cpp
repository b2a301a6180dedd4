// Screen readers and high contrast: the window as a tool bar of four named push buttons, made
// only when a reader asks; its rectangles, states, events and default action; the focus cue's
// keyboard-cue state and its high-contrast colour.
#include "launcher_fixture.h"
#include "res/resource.h"
#include "skin/skin_layout.h"
#include "ui/menu_tray.h"

namespace dorvex::test {
namespace {

// Each test starts with the launcher opened as home; the helpers feed keys and reader requests
// through the same entry points the window uses.
class Reader : public LauncherTest {
protected:
    void SetUp() override { OpenAsHome(); }
    // Goes through PreTranslateMessage rather than Send, so keys reach the dialog the way the
    // message loop hands them over, before any dispatch.
    void Key(WPARAM key) { dlg.PreTranslateMessage(MSG{WM_KEYDOWN, key, 0}); }
    // WM_GETOBJECT for the client area, as AccessibleObjectFromWindow sends it.
    LRESULT AskForClient() { return fake.Send(dlg, WM_GETOBJECT, 0, LPARAM(DWORD(OBJID_CLIENT))); }
    // Formats an event the same way the fake records it in readerEvents: the event in hex, then
    // the child, where 0 is the whole object and 1 to 4 are the buttons.
    std::string Event(DWORD event, LONG child) {
        return FakeHex(event) + " " + std::to_string(child);
    }
};

// A request for the window object goes to default processing and builds nothing; the first client
// request builds the object, a second request reuses it, and WM_DESTROY clears the source the fake
// holds.
TEST_F(Reader, TheObjectIsMadeOnlyWhenAReaderAsksForTheClientArea) {
    EXPECT_EQ(fake.accessibleObjectsMade, 0) << "a start with no reader makes nothing";
    // The value of OBJID_WINDOW, written out.
    constexpr LONG kObjIdWindow = -2;
    fake.Send(dlg, WM_GETOBJECT, 0, LPARAM(DWORD(kObjIdWindow)));
    EXPECT_EQ(fake.accessibleObjectsMade, 0) << "the window's frame is the system's";
    EXPECT_EQ(fake.calls.back(), "Default 0x3D");
    EXPECT_NE(AskForClient(), 0);
    EXPECT_NE(AskForClient(), 0);
    EXPECT_EQ(fake.accessibleObjectsMade, 1) << "made once, then kept";
    // The dialog itself is the source the reader's object reads from.
    EXPECT_EQ(fake.accessibleSource, static_cast<AccessibleSource*>(&dlg));
    fake.Send(dlg, WM_DESTROY);
    EXPECT_EQ(fake.accessibleSource, nullptr) << "let go with the window";
}

// On either skin: four push buttons with their names, each at the rectangle the pointer's hit
// test uses, on the screen.
TEST_F(Reader, FourNamedButtonsAtTheHitTestRectanglesOnEitherSkin) {
    // The starting skin is checked first, then skin B, then skin A again; the checks after the
    // loop compare these three entries.
    std::vector<RECT> seen; // button 4's, on each skin in turn
    // A skin of 0 sends no command, so the first pass describes the skin the window opened with.
    for (UINT skin : {0u, unsigned(ID_SKIN_B), unsigned(ID_SKIN_A)}) {
        if (skin)
            fake.Send(dlg, WM_COMMAND, skin);
        const AccessibleView view = dlg.DescribeForReader();
        seen.push_back(view.buttons.at(3).screen);
        EXPECT_EQ(view.name, "DorvexLauncher");
        EXPECT_TRUE(view.visible);
        ASSERT_EQ(view.buttons.size(), 4u);
        const char* names[] = {"만화", "소설", "동영상", "음악 플레이어"};
        for (int i = 0; i < 4; ++i) {
            const AccessibleButton& b = view.buttons[size_t(i)];
            EXPECT_EQ(b.name, names[i]);
            EXPECT_EQ(b.action, "누르기");
            const RECT& c = dlg.m_rcButton[size_t(i)];
            // The reader gets the client rectangle shifted by the window's origin: with the window
            // at x 302, a client left of 45 becomes 347.
            EXPECT_EQ(b.screen, (RECT{c.left + fake.window.x, c.top + fake.window.y,
                                      c.right + fake.window.x, c.bottom + fake.window.y}))
                << "skin " << dlg.m_nSkinType << ", button " << i + 1;
            // A click in the middle of what the reader is told lands on that button.
            const POINT mid{(b.screen.left + b.screen.right) / 2 - fake.window.x,
                            (b.screen.top + b.screen.bottom) / 2 - fake.window.y};
            // HitTest numbers buttons from 1, so index i must come back as i + 1.
            EXPECT_EQ(HitTest(dlg.m_rcButton, mid), i + 1);
        }
    }
    EXPECT_NE(seen[1], seen[0]) << "the panel's rectangles are not the bar's";
    EXPECT_EQ(seen[2], seen[0]) << "back on the bar, its own again";
}

// One skin change raises a location change for the object (child 0) and then one for each button
// in order, so every rectangle a reader holds is refreshed.
TEST_F(Reader, ASkinChangeTellsReadersEveryButtonMoved) {
    fake.Send(dlg, WM_COMMAND, ID_SKIN_B);
    EXPECT_EQ(fake.readerEvents, (std::vector<std::string>{Event(EVENT_OBJECT_LOCATIONCHANGE, 0),
                                                           Event(EVENT_OBJECT_LOCATIONCHANGE, 1),
                                                           Event(EVENT_OBJECT_LOCATIONCHANGE, 2),
                                                           Event(EVENT_OBJECT_LOCATIONCHANGE, 3),
                                                           Event(EVENT_OBJECT_LOCATIONCHANGE, 4)}));
}

// No button starts focused or hot. Two Tabs move the focus to button 1 and then to button 2,
// raising one focus event each. Moving the pointer over button 3 makes it hot while the focus
// stays on button 2, so the two states are tracked apart.
TEST_F(Reader, FocusAndHotFollowTheKeysAndThePointer) {
    for (const AccessibleButton& b : dlg.DescribeForReader().buttons)
        EXPECT_FALSE(b.focused || b.hot) << b.name;
    Key(VK_TAB);
    Key(VK_TAB);
    EXPECT_EQ(fake.readerEvents, (std::vector<std::string>{Event(EVENT_OBJECT_FOCUS, 1),
                                                           Event(EVENT_OBJECT_FOCUS, 2)}))
        << "a reader speaks each button the focus reaches";
    const RECT& r3 = dlg.m_rcButton[2];
    fake.Send(dlg, WM_MOUSEMOVE, 0, MAKELPARAM((r3.left + r3.right) / 2, (r3.top + r3.bottom) / 2));
    const AccessibleView view = dlg.DescribeForReader();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(view.buttons[size_t(i)].focused, i == 1) << i + 1;
        EXPECT_EQ(view.buttons[size_t(i)].hot, i == 2) << i + 1;
    }
}

// PressForReader only posts WM_READERPRESS with the child number and returns. Because that message
// is deferred during a request, just as a click is, delivering it later runs the click path: one
// kPos query, then the home novel page.
TEST_F(Reader, TheDefaultActionIsAClickOnceTheReadersCallHasReturned) {
    dlg.PressForReader(2);
    EXPECT_TRUE(fake.requests.empty()) << "nothing inside the reader's call";
    EXPECT_EQ(fake.Count("PostMessage " + FakeHex(WM_READERPRESS) + " 2 "), 1u);
    EXPECT_TRUE(dlg.DeferredDuringRequest(WM_READERPRESS)) << "input, as a click is";
    fake.Send(dlg, WM_READERPRESS, 2);
    EXPECT_EQ(fake.requests, std::vector<std::string>{kPos}) << "the click's own query";
    EXPECT_EQ(fake.opened, std::vector<std::string>{WebServer + paths::kHomeNovel});
}

// Children 0, 5 and -1 fall outside buttons 1 to 4, and a press on button 1 while the window sits
// in the tray is ignored too; neither makes a query or opens a page.
TEST_F(Reader, APressOfNoButtonOrOfAWindowInTheTrayDoesNothing) {
    for (WPARAM child : {WPARAM(0), WPARAM(5), WPARAM(-1)})
        fake.Send(dlg, WM_READERPRESS, child);
    fake.Send(dlg, WM_COMMAND, ID_TRAY);
    fake.Send(dlg, WM_READERPRESS, 1);
    EXPECT_TRUE(fake.requests.empty());
    EXPECT_TRUE(fake.opened.empty());
}

// Going to the tray raises a hide event for the object, and a double-click on the icon raises the
// matching show event; DescribeForReader's visible flag follows both.
TEST_F(Reader, TheTrayHidesTheObjectAndTheWindowsReturnShowsIt) {
    fake.Send(dlg, WM_COMMAND, ID_TRAY);
    EXPECT_FALSE(dlg.DescribeForReader().visible);
    fake.Send(dlg, WM_TRAYNOTIFY, kTrayIconId, LPARAM(WM_LBUTTONDBLCLK));
    EXPECT_TRUE(dlg.DescribeForReader().visible);
    EXPECT_EQ(fake.readerEvents,
              (std::vector<std::string>{Event(EVENT_OBJECT_HIDE, 0), Event(EVENT_OBJECT_SHOW, 0)}));
}

// When the icon cannot be added the window stays on screen, so no hide event is raised.
TEST_F(Reader, AWindowThatCannotGoToTheTrayStaysVisibleToReaders) {
    fake.trayAddSucceeds = false;
    fake.Send(dlg, WM_COMMAND, ID_TRAY);
    EXPECT_TRUE(dlg.DescribeForReader().visible) << "no icon: the window stays on the screen";
    EXPECT_TRUE(fake.readerEvents.empty());
}

// The focus cue follows the state the system keeps for the window's keyboard cues.
TEST_F(Reader, TheFocusCueFollowsTheSystemsKeyboardCueState) {
    Key(VK_TAB);
    // Tab passes WM_CHANGEUISTATE to default processing, and in the fake this clears
    // UISF_HIDEFOCUS.
    EXPECT_EQ(fake.Count("Default " + FakeHex(WM_CHANGEUISTATE)), 1u) << "asked of the system";
    EXPECT_EQ(fake.window.uiState & UISF_HIDEFOCUS, 0u);
    fake.Send(dlg, WM_PAINT);
    EXPECT_EQ(fake.focusCues.size(), 1u);
    // The system hides the cues again (a setting, another window's state).
    fake.Send(dlg, WM_UPDATEUISTATE, MAKEWPARAM(UIS_SET, UISF_HIDEFOCUS));
    fake.Send(dlg, WM_PAINT);
    EXPECT_EQ(fake.focusCues.size(), 1u) << "hidden";
    Key(VK_TAB);
    fake.Send(dlg, WM_PAINT);
    EXPECT_EQ(fake.focusCues.size(), 2u) << "a key shows it again";
}

TEST_F(Reader, ACueTheSystemAlreadyShowsNeedsNoUpdate) {
    // With the hide flag already clear, an arrow key followed by one paint draws exactly one cue.
    fake.window.uiState = 0; // keyboard cues always on, or the window opened by a key
    Key(VK_RIGHT);
    fake.Send(dlg, WM_PAINT);
    EXPECT_EQ(fake.focusCues.size(), 1u);
}

// When the high-contrast setting is on, the paint draws a frame in the system highlight colour
// instead of the dotted cue. A later WM_SETTINGCHANGE with wParam 0 is still enough to turn it off
// again.
TEST_F(Reader, HighContrastDrawsTheCueInTheHighlightColourAndFollowsTheSetting) {
    Key(VK_TAB);
    fake.highContrast = true;
    fake.Send(dlg, WM_SETTINGCHANGE, 0x0043 /* SPI_SETHIGHCONTRAST */);
    fake.Send(dlg, WM_PAINT);
    EXPECT_TRUE(fake.focusCues.empty());
    EXPECT_EQ(fake.frameColours, std::vector<COLORREF>{fake.highlight});
    fake.highContrast = false;
    fake.Send(dlg, WM_SETTINGCHANGE, 0);
    fake.Send(dlg, WM_PAINT);
    EXPECT_EQ(fake.focusCues.size(), 1u) << "the system's dotted cue again";
    EXPECT_EQ(fake.frameColours.size(), 1u);
}

TEST_F(Reader, AWindowOpenedInHighContrastDrawsTheFrameFromTheStart) {
    fake.highContrast = true;
    // High contrast is already on when the window opens, so the frame appears with no
    // setting-change message.
    Open();
    Key(VK_TAB);
    fake.Send(dlg, WM_PAINT);
    EXPECT_EQ(fake.frameColours, std::vector<COLORREF>{fake.highlight});
}

} // namespace
} // namespace dorvex::test
