// The dialog's window set-up, its key filter and the dispatch of what no handler caught.
#include "launcher_fixture.h"

namespace dorvex::test {
namespace {

using Window = LauncherTest;

TEST_F(Window, InitialisationInItsOrder) {
    Settings();
    fake.AnswerText(kPos, "0");
    LoaderCurrent();
    Open();
    std::vector<std::string> setup(fake.calls.begin(), fake.calls.begin() + 13);
    EXPECT_EQ(setup,
              (std::vector<std::string>{
                  "SetIcon big 128", "SetIcon small 128", "GetExStyle", "SetExStyle 0x80",
                  "CreateNamedMapping DorvexLauncher", "GetSystemMetrics 0", "GetSystemMetrics 1",
                  "GetExStyle", "SetExStyle 0x80080", "GetSysColor 15",
                  "SetLayeredAttributes 0xF5F5F5 128 0x1", "RegisterWindowMessage TaskbarCreated",
                  "SetWindowPos 302,635 420x83 0x44"}));
    EXPECT_EQ(fake.requests, (std::vector<std::string>{kPos, kVersion}));
    EXPECT_EQ(fake.Count("InvalidateRect"), 1u);
}

TEST_F(Window, ASecondInstanceEndsWithOkAndTouchesNothing) {
    Settings();
    fake.otherInstanceRuns = true;
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_TRUE(fake.requests.empty());
    EXPECT_EQ(fake.Count("SetWindowPos"), 0u);
    EXPECT_EQ(fake.Count("GetSystemMetrics"), 0u);
    EXPECT_EQ(ReadFile(kIni), SkinSections(100001));
}

TEST_F(Window, NoMappingHandleRunsAsTheOnlyInstance) {
    Settings();
    fake.mappingFails = true;
    fake.AnswerText(kPos, "0");
    LoaderCurrent();
    Open();
    EXPECT_FALSE(fake.endResult.has_value());
    EXPECT_EQ(fake.Count("SetWindowPos"), 2u) << "the skin, then the plain branch's reload";
}

TEST_F(Window, KeyFilter) {
    struct Case {
        UINT msg;
        WPARAM key;
        bool consumed;
    };
    const Case cases[] = {{WM_SYSKEYDOWN, VK_F4, true},     {WM_KEYDOWN, VK_ESCAPE, true},
                          {WM_KEYDOWN, VK_RETURN, true},    {WM_SYSKEYDOWN, 'X', false},
                          {WM_KEYDOWN, 'A', false},         {WM_KEYDOWN, VK_F4, false},
                          {WM_SYSKEYDOWN, VK_ESCAPE, false}};
    for (const Case& c : cases) {
        fake.calls.clear();
        EXPECT_EQ(dlg.PreTranslateMessage(MSG{c.msg, c.key, 0}) == TRUE, c.consumed) << c.key;
        EXPECT_EQ(fake.Count("DialogKeys"), c.consumed ? 0u : 1u) << c.key;
    }
}

TEST_F(Window, KeysDoNotCloseButACloseRequestFromOutsideDoes) {
    Settings();
    fake.AnswerText(kPos, "0");
    LoaderCurrent();
    fake.QueueMessage(WM_SYSKEYDOWN, VK_F4);
    fake.QueueMessage(WM_KEYDOWN, VK_ESCAPE);
    fake.QueueMessage(WM_KEYDOWN, VK_RETURN);
    fake.QueueMessage(WM_CLOSE);
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(fake.Count("EndDialog"), 1u);
}

TEST_F(Window, AnErrorNoHandlerCatchesShowsTheSystemTextOrTheFrameworkText) {
    for (const std::string description : {"The connection with the server was terminated.", ""}) {
        fake.boxes.clear();
        Settings();
        FakeAnswer broken{200, "x", false, 0};
        broken.breakText = description;
        fake.Answer(kPos, broken);
        Open();
        const std::string shown = description.empty() ? kInternalErrorText : description;
        EXPECT_EQ(fake.boxes, std::vector<std::string>{shown + "|0x10"}) << "a stop box";
        EXPECT_EQ(fake.Count("OpenUrl " + kVersion), 0u) << "the handler was abandoned";
    }
}

TEST_F(Window, DragIconIsTheApplicationIcon) {
    EXPECT_EQ(fake.Send(dlg, WM_QUERYDRAGICON), LRESULT(128));
}

} // namespace
} // namespace dorvex::test
