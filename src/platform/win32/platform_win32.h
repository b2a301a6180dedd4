// The shipped backend: WinINet, GDI, layered windows, the shell, the registry and the
// profile and version functions of Windows itself.
//
// NB: include this header before anything else in a backend file. <windows.h> must come after
// the core's headers: its macros (MB_OK, MessageBox, ...) would otherwise rewrite the core's
// own names.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/framework.h"

#include <windows.h>

// Function-name macros of <windows.h> that collide with Platform's operations. The backend
// calls the W or A function it means by its full name.
#undef MessageBox
#undef CreateDirectory
#undef DeleteFile
#undef ReplaceFile
#undef GetPrivateProfileInt
#undef WritePrivateProfileString
#undef RegisterWindowMessage
#undef PostMessage
#undef LoadIcon

namespace dorvex {

std::wstring Widen(const std::string& utf8);
std::string Narrow(const std::wstring& wide);
// The system's text for an error code; from `module`'s message table when one is given.
std::string DescribeError(::DWORD code, HMODULE module = nullptr);
// Hands the page to the desktop's shell, which opens it with the user's own rights; false where
// there is no such shell to ask. This and the three below enter their own multithreaded
// apartment: they run on the request thread (Win32Platform::HandOver).
bool OpenUnelevated(const std::string& url);
// The same for a program, started by the shell with the user's rights and no arguments.
bool StartThroughDesktopShell(const std::string& program, int showCmd);
// Runs `program` with `arguments` once, as the user signed in to the launcher's session and
// without administrator rights, through a one-time Task Scheduler task; false when the task
// could not be made or run (task_start_win32.cpp).
bool StartAsSessionUser(const std::wstring& program, const std::wstring& arguments);
// Opens the page in that user's default browser the same way.
bool OpenPageAsSessionUser(const std::string& url);
// The Authenticode signature of the file open as `file` (`path` names it), read through that
// handle alone.
SignatureInfo SignatureOf(HANDLE file, const std::wstring& path);
// GetFileVersionInfoW and VerQueryValueW alone: the system's reading, which the launcher itself
// never uses (its own reader's is the version), for tests that compare the two.
std::optional<std::array<uint16_t, 4>> SystemFileVersion(const std::string& path);

class Win32Platform : public Platform {
public:
    std::string AppName() override;
    void InitUserInterface() override;
    int MessageBox(const std::string& textUtf8, UINT type) override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;
    bool CreateNamedMapping(const InstanceName& where, bool* gotHandle) override;
    UINT RegisterWindowMessage(const std::string& name) override;

    std::unique_ptr<HttpResponse> OpenUrl(const std::string& url, DWORD budgetMs) override;
    uint64_t TickCount() override;
    // How the GUI thread waits for a request's call: true when `done` was signalled in time.
    // The window stays alive meanwhile (http_win32.cpp).
    bool WaitForRequest(HANDLE done, ::DWORD budgetMs);
    // Keeps a message taken or refused during a request's wait, for the modal loop to post
    // back once the handler that waits has returned.
    void Defer(const ::MSG& msg);

    std::string OwnFolder() override;
    FolderFacts HoldFolder(const std::string& path) override;
    // The handle of the held folder `folder` (compared case aside); null when it is not held.
    HANDLE HeldFolderHandle(const std::string& folder) const;
    bool FindFile(const std::string& path) override;
    bool CreateDirectory(const std::string& path, const std::string& sddl) override;
    std::unique_ptr<OutFile> CreateTempFileFor(const std::string& target) override;
    std::unique_ptr<ProgramFile> OpenProgramFile(const std::string& path) override;
    SignatureInfo OwnSignature() override;
    bool BuiltSigned() override;

    int GetPrivateProfileInt(const std::string& section, const std::string& key, int def,
                             const std::string& path) override;
    bool WritePrivateProfileString(const std::string& section, const std::string& key,
                                   const std::string& value, const std::string& path) override;

    std::optional<std::string> ReadUserString(const std::string& subkey,
                                              const std::string& value) override;
    bool ShellOpen(const std::string& url, ProgramStart how) override;
    // Runs a hand-over to another process (the desktop's shell, Task Scheduler) on the request
    // thread while the window waits as for a request: a busy shell, or a task slow to start,
    // never holds the GUI thread in a call that takes no message. False when `job` said so, or
    // did not end in time (it may still finish later; the thread is then never used again).
    // As long as a request may take: the shell answers in well under a second when it is well.
    static constexpr ::DWORD kHandOverMs = 15000;
    bool HandOver(std::function<bool()> job, ::DWORD budgetMs = kHandOverMs);
    bool IsElevated() override;
    bool StartProgram(const std::string& path, int showCmd, ProgramStart how) override;
    bool IsProgramFile(const std::string& path) override;

    int GetSystemMetrics(int index) override;
    COLORREF GetSysColor(int index) override;
    bool HighContrast() override;

    int RunModal(CWnd& dlg, int templateId) override;
    void EndDialog(int result) override;
    LRESULT CallDefault(UINT msg, WPARAM wp, LPARAM lp) override;
    bool DefaultPreTranslate(const MSG& msg) override;
    HICON LoadIcon(int id) override;
    void SetIcon(bool big, HICON icon) override;
    LONG GetExStyle() override;
    void SetExStyle(LONG style) override;
    void SetLayeredAttributes(COLORREF key, BYTE alpha, DWORD flags) override;
    void SetWindowPos(int x, int y, int cx, int cy, UINT flags) override;
    void ShowWindow(int cmd) override;
    void SetForegroundWindow() override;
    void InvalidateRect(bool erase) override;
    void UpdateWindow() override;
    int WindowDpi() override;
    int ScreenDpi() override;
    POINT ClientToScreen(POINT pt) override;
    void SetHandCursor() override;
    bool TrackMouseLeave() override;
    void PostMessage(UINT msg, WPARAM wp, LPARAM lp) override;
    DcHandle BeginPaint() override;
    void EndPaint(DcHandle dc) override;
    DcHandle GetClientDc() override;
    void ReleaseDc(DcHandle dc) override;
    bool DrawBitmap(DcHandle dc, int id, int cx, int cy, COLORREF transparent) override;
    void DrawFocusCue(DcHandle dc, const RECT& r) override;
    void DrawFrame(DcHandle dc, const RECT& r, COLORREF colour, int width) override;
    bool IsKeyDown(WPARAM vk) override;
    void TrackPopupMenu(const std::vector<MenuItem>& items, POINT screen) override;
    bool NotifyIcon(DWORD op, const TrayIconRecord& rec) override;
    LRESULT AnswerAccessibleObject(WPARAM wp, LPARAM lp, AccessibleSource& source) override;
    void NotifyAccessibleEvent(DWORD event, LONG child) override;
    void ReleaseAccessibleObject() override;

    HWND m_hwnd = nullptr;
    WNDPROC m_dialogProc = nullptr; // the dialog class's own procedure: default processing
    CWnd* m_dlg = nullptr;
    bool m_continueModal = false;
    int m_result = 0;
    ::HCURSOR m_savedCursor = nullptr;
    int m_waitDepth = 0;
    PAINTSTRUCT m_ps{};
    ::MSG m_nativeMsg{};    // the message the modal loop is translating
    int m_requestWaits = 0; // > 0 while the GUI thread waits for a request
    std::vector<::MSG> m_deferred;
    void* m_accessible = nullptr; // the window's accessible object, once a reader asked
    bool m_comEntered = false;    // its apartment was entered for it
    struct HeldFolder;            // files_win32.cpp: a folder open for the life of the process
    std::vector<std::shared_ptr<HeldFolder>> m_heldFolders;
};

} // namespace dorvex
