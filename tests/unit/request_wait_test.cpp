// What the window does while a request keeps the GUI thread waiting: it paints and takes what
// other threads send, but input and commands wait their turn and run once, after the request.
#include "launcher_fixture.h"
#include "ui/content_buttons.h"

namespace dorvex::test {
namespace {

class RequestWait : public LauncherTest {
protected:
    void SetUp() override { OpenAsHome(); }
    LPARAM OnButton(int n) { return MAKELPARAM(45 + 90 * (n - 1) + 10, 20); }
    // The position query of the next click keeps the launcher waiting 3 s.
    void SlowClickQuery() {
        FakeAnswer slow;
        slow.body = "0";
        slow.openDelayMs = 3000;
        fake.Answer(kPos, slow);
        fake.AnswerThen(kPos, FakeAnswer{200, "0"});
    }
    size_t IndexOf(const std::string& call) {
        for (size_t i = 0; i < fake.calls.size(); ++i)
            if (fake.calls[i] == call)
                return i;
        return SIZE_MAX;
    }
    const std::string kComics = WebServer + paths::kHomeComic;
    const std::string kNovels = WebServer + paths::kHomeNovel;
    const std::string kVod = WebServer + paths::kHomeVod;
};

TEST_F(RequestWait, PaintsDuringTheWaitAndRunsAClickMadeMeanwhileOnceAfterIt) {
    SlowClickQuery();
    // The user clicks novels while comics waits; the system asks for a repaint.
    fake.QueueMessage(WM_PAINT);
    fake.QueueMessage(WM_LBUTTONDOWN, 0, OnButton(2));
    fake.QueueMessage(WM_LBUTTONUP, 0, OnButton(2));
    fake.Send(dlg, WM_LBUTTONUP, 0, OnButton(1));

    const size_t waited = IndexOf("WaitForRequest");
    const size_t painted = IndexOf("BeginPaint");
    const size_t opened = IndexOf("ShellOpen shell " + kComics);
    ASSERT_NE(waited, SIZE_MAX) << "the click's query never waited";
    EXPECT_LT(waited, painted) << "painted during the wait";
    EXPECT_LT(painted, opened) << "painted before the request ended";
    EXPECT_EQ(fake.opened, std::vector<std::string>{kComics}) << "the second click waits";
    EXPECT_EQ(fake.Queued(), 2u) << "the click made meanwhile is still queued, whole";
    EXPECT_EQ(fake.requests.size(), 1u);

    fake.DispatchQueued(dlg);
    EXPECT_EQ(fake.opened, (std::vector<std::string>{kComics, kNovels}))
        << "handled after the request, once";
    EXPECT_EQ(fake.requests.size(), 2u);
}

// Messages other threads and programs send are delivered during the wait; each is either safe
// there (it starts no request and leaves the window open) or posted back for later.
TEST_F(RequestWait, WhatOtherThreadsSendDuringTheWait) {
    const UINT taskbarCreated = fake.RegisterWindowMessage("TaskbarCreated");
    constexpr UINT kQueryEndSession = 0x0011, kDisplayChange = 0x007E, kSettingChange = 0x001A;
    struct Case {
        const char* name;
        UINT message;
        WPARAM wp;
        LPARAM lp;
        bool deferred;
    };
    const Case cases[] = {
        {"a click sent by another program", WM_LBUTTONUP, 0, OnButton(3), true},
        {"the installer's close request", WM_CLOSE, 0, 0, true},
        {"a menu command", WM_COMMAND, ID_TRAY, 0, true},
        {"a tray click", WM_TRAYNOTIFY, 1, WM_LBUTTONDBLCLK, true},
        {"a key", WM_KEYDOWN, VK_RETURN, 0, true},
        {"the taskbar came back", taskbarCreated, 0, 0, false},
        {"the session is ending", kQueryEndSession, 0, 0, false},
        {"the display changed", kDisplayChange, 32, MAKELPARAM(1366, 768), false},
        {"a setting changed", kSettingChange, 0, 0, false},
        {"the drag icon", WM_QUERYDRAGICON, 0, 0, false},
    };
    for (const Case& c : cases) {
        SlowClickQuery();
        fake.calls.clear();
        fake.opened.clear();
        fake.requests.clear();
        fake.SendFromOtherThread(c.message, c.wp, c.lp);
        fake.Send(dlg, WM_LBUTTONUP, 0, OnButton(1));
        EXPECT_EQ(fake.requests.size(), 1u) << c.name << ": no request of its own";
        EXPECT_EQ(fake.Count("EndDialog"), 0u) << c.name << ": the window stays open";
        EXPECT_EQ(fake.opened, std::vector<std::string>{kComics}) << c.name;
        EXPECT_EQ(fake.Count("Deferred " + FakeHex(c.message)), c.deferred ? 1u : 0u) << c.name;
        EXPECT_EQ(fake.Queued(), c.deferred ? 1u : 0u) << c.name;
        fake.DispatchQueued(dlg); // what was deferred runs now, once
        fake.window.exists = fake.window.visible = true;
    }
}

} // namespace
} // namespace dorvex::test
