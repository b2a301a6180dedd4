// The dialog's window set-up, its key filter and the dispatch of what no handler caught.
#include "launcher_fixture.h"

namespace dorvex::test {
namespace {

using Window = LauncherTest;

// The orderings that matter, not the whole trace: the window leaves the taskbar and becomes a
// colour-keyed layered window before it can be seen placed; the single-instance check and the
// taskbar's message come before any request, so a second launcher asks nothing and a start
// whose requests fail still gets its tray icon back after an Explorer restart.
TEST_F(Window, InitialisationInItsOrder) {
    Settings();
    fake.AnswerText(kPos, "0");
    LoaderCurrent();
    Open();
    auto at = [&](const std::string& prefix) {
        for (size_t i = 0; i < fake.calls.size(); ++i)
            if (fake.calls[i].rfind(prefix, 0) == 0)
                return i;
        ADD_FAILURE() << "no call " << prefix;
        return SIZE_MAX;
    };
    const size_t firstRequest = at("OpenUrl");
    const size_t placed = at("SetWindowPos");
    EXPECT_LT(at("SetIcon big"), placed);
    EXPECT_LT(at("SetIcon small"), placed);
    EXPECT_LT(at("CreateNamedMapping"), firstRequest);
    EXPECT_LT(at("RegisterWindowMessage TaskbarCreated"), firstRequest);
    EXPECT_LT(at("SetLayeredAttributes"), placed);

    EXPECT_EQ(fake.window.bigIcon, dlg.m_hIcon);
    EXPECT_EQ(fake.window.smallIcon, dlg.m_hIcon);
    EXPECT_EQ(fake.window.exStyle & (WS_EX_APPWINDOW | WS_EX_TOOLWINDOW | WS_EX_LAYERED),
              WS_EX_TOOLWINDOW | WS_EX_LAYERED)
        << "off the taskbar, layered";
    EXPECT_EQ(fake.Count("SetLayeredAttributes " + FakeHex(fake.buttonFace) + " 128 0x1"), 1u)
        << "the system's button face is the see-through colour";
    EXPECT_EQ(std::vector<int>({fake.window.x, fake.window.y, fake.window.cx, fake.window.cy}),
              std::vector<int>({302, 635, 420, 83}))
        << "skin A at its default place on 1024x768";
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

// Under a plain name any process of the session could make the object first and stop every
// launcher after; in a private namespace bound to the Administrators group only an elevated
// process can make or open the name, and only administrators and the system open the namespace.
TEST_F(Window, TheInstanceNameLivesInANamespaceOnlyAdministratorsReach) {
    Settings();
    fake.otherInstanceRuns = true;
    dlg.DoModal();
    EXPECT_EQ(fake.Count("CreateNamedMapping"), 1u);
    EXPECT_EQ(
        fake.Count("CreateNamedMapping DorvexLauncher\\DorvexLauncher boundary=DorvexLauncher "
                   "sid=S-1-5-32-544 sddl=D:P(A;;GA;;;BA)(A;;GA;;;SY)"),
        1u)
        << "in the private namespace \"DorvexLauncher\", bound to Administrators, opened by "
           "administrators and the system only";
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
