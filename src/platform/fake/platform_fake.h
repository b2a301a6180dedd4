// A headless, deterministic backend for unit tests. Files and the settings profile are real
// (under a test's root folder, through the posix file and profile code); everything else is
// recorded in order, HTTP is answered from a scripted table, and time is a clock that moves
// only while a scripted answer keeps the caller waiting.
#pragma once

#include <cstdio>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace dorvex {

// How the record writes codes and flags: "0x1A".
inline std::string FakeHex(unsigned v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%X", v);
    return b;
}

// Never: a wait that no budget outlasts.
inline constexpr uint64_t kFakeForever = UINT64_MAX;

struct FakeAnswer {
    int status = 200;
    std::string body;
    bool openFails = false;           // the address cannot be opened
    std::optional<size_t> breakAfter; // the transfer breaks after this many body bytes
    // The error of the break; an empty text is an error the system has no description for.
    std::string breakText = "The connection with the server was terminated.";
    // Timing, on the fake clock: the headers come after openDelayMs (kFakeForever: the server
    // never answers); then each read waits readDelayMs and delivers at most readSize bytes;
    // after stallAfter bytes nothing more comes, ever.
    uint64_t openDelayMs = 0;
    uint64_t readDelayMs = 0;
    size_t readSize = SIZE_MAX;
    std::optional<size_t> stallAfter;
};

struct FakeWindow {
    bool exists = false, visible = false;
    bool foreground = false; // brought to the front since it was last hidden
    int x = 0, y = 0, cx = 0, cy = 0;
    LONG exStyle = WS_EX_APPWINDOW;
    HICON bigIcon = 0, smallIcon = 0;
    // The keyboard-cue state the system keeps for the window (UISF_* bits): a window opened by
    // the mouse starts with the focus cue hidden.
    UINT uiState = UISF_HIDEFOCUS;
};

class FakePlatform : public Platform {
public:
    // `root` holds the drives: "C:\VALMOR" is root + "/c/VALMOR".
    explicit FakePlatform(std::string root);
    std::string HostPath(const std::string& windowsPath) const;

    // --- what the test sets up
    // The answer to every request for `url` from now on.
    void Answer(const std::string& url, FakeAnswer a) { m_answers[url] = {std::move(a)}; }
    // One more answer after those given: each is used once, the last one for good.
    void AnswerThen(const std::string& url, FakeAnswer a) {
        m_answers[url].push_back(std::move(a));
    }
    void AnswerText(const std::string& url, std::string body) {
        Answer(url, {200, std::move(body)});
    }
    void Unreachable(const std::string& url) { Answer(url, {0, "", true}); }
    // A message posted to the window, or put in its queue by the user's input.
    void QueueMessage(UINT msg, WPARAM wp = 0, LPARAM lp = 0) { m_queue.push_back({msg, wp, lp}); }
    // A message another thread or program sends the window: delivered the next time the
    // window takes messages at all, which includes a request's wait.
    void SendFromOtherThread(UINT msg, WPARAM wp = 0, LPARAM lp = 0) {
        m_sent.push_back({msg, wp, lp});
    }
    // What a GUI thread waiting for a request does: paints, and takes sent messages, of which
    // those the window defers are posted back to its queue. Input stays queued.
    void PumpWhileWaiting();
    // Handles what is queued, as the modal loop would, outside a modal run.
    void DispatchQueued(CWnd& dlg);
    size_t Queued() const { return m_queue.size(); }
    int screenWidth = 1024, screenHeight = 768;
    COLORREF buttonFace = RGB(245, 245, 245);
    COLORREF highlight = RGB(0, 120, 215);
    bool otherInstanceRuns = false;
    bool mappingFails = false;
    bool leaveRequestAccepted = true;
    bool trayAddSucceeds = true;
    std::optional<UINT> menuChoice;                 // the item picked when a menu shows
    std::map<std::string, std::string> userStrings; // "subkey\value" -> string
    std::vector<std::string> startablePrograms;
    bool elevated = true; // the launcher's token, as its manifest asks
    // Ways of opening a page or starting a program that fail here (no desktop shell, a task
    // the Task Scheduler refuses, ...).
    std::vector<ProgramStart> failingStarts;
    std::set<WPARAM> keysDown; // keys held while a message is handled
    bool highContrast = false;
    // File versions given by the test; other files go through the real PE reader.
    std::map<std::string, std::array<uint16_t, 4>> fileVersions;
    // Signatures by file content (a download's temporary file has a name nobody knows ahead);
    // any other file is unsigned. The running launcher's own signature, and whether this
    // build counts as made signed.
    std::map<std::string, SignatureInfo> signaturesByContent;
    SignatureInfo ownSignature;
    bool builtSigned = false;

    // --- what the test reads
    std::vector<std::string> calls; // every call, in order, as text
    std::vector<std::string> requests;
    std::vector<size_t> bodyReads;  // the size of every body read that delivered bytes or 0
    std::vector<DWORD> budgets;     // the budget of every HTTP call, opens and reads, in order
    uint64_t now = 0;               // the clock, in milliseconds
    std::vector<std::string> boxes; // "text|type"
    std::vector<int> imagesDrawn;
    std::vector<RECT> focusCues;        // every focus cue drawn, in order
    std::vector<COLORREF> frameColours; // the colour of every frame drawn instead, in order
    // Screen readers: whether a reader has asked for the object, which source answers it, and
    // every event raised, as "event child".
    int accessibleObjectsMade = 0;
    AccessibleSource* accessibleSource = nullptr;
    std::vector<std::string> readerEvents;
    std::vector<std::string> opened;  // addresses opened (by whichever way worked)
    std::vector<std::string> started; // programs started
    std::vector<std::vector<MenuItem>> menus;
    std::vector<TrayIconRecord> trayIcons; // the icons in the tray now
    FakeWindow window;
    std::optional<int> endResult;
    int waitCursorDepth = 0;
    std::vector<int> waitCursorSpans; // requests made while the wait cursor showed, per span
    size_t Count(const std::string& prefix) const;

    // Platform
    std::string AppName() override { return "DorvexLauncher"; }
    void InitUserInterface() override {}
    int MessageBox(const std::string& textUtf8, UINT type) override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;
    bool CreateNamedMapping(const InstanceName& where, bool* gotHandle) override;
    UINT RegisterWindowMessage(const std::string& name) override;
    std::unique_ptr<HttpResponse> OpenUrl(const std::string& url, DWORD budgetMs) override;
    uint64_t TickCount() override { return now; }
    bool FindFile(const std::string& path) override;
    bool CreateDirectory(const std::string& path, const std::string& sddl) override;
    std::unique_ptr<OutFile> CreateTempFileFor(const std::string& target) override;
    std::optional<std::array<uint16_t, 4>> FileVersion(const std::string& path) override;
    SignatureInfo OwnSignature() override { return ownSignature; }
    bool BuiltSigned() override { return builtSigned; }
    int GetPrivateProfileInt(const std::string& section, const std::string& key, int def,
                             const std::string& path) override;
    bool WritePrivateProfileString(const std::string& section, const std::string& key,
                                   const std::string& value, const std::string& path) override;
    std::optional<std::string> ReadUserString(const std::string& subkey,
                                              const std::string& value) override;
    bool ShellOpen(const std::string& url, ProgramStart how) override;
    bool IsElevated() override { return elevated; }
    bool StartProgram(const std::string& path, int showCmd, ProgramStart how) override;
    // A real regular file under the root.
    bool IsProgramFile(const std::string& path) override;
    int GetSystemMetrics(int index) override;
    COLORREF GetSysColor(int index) override;
    bool HighContrast() override { return highContrast; }
    int RunModal(CWnd& dlg, int templateId) override;
    void EndDialog(int result) override;
    LRESULT CallDefault(UINT msg, WPARAM wp, LPARAM lp) override;
    bool DefaultPreTranslate(const MSG& msg) override;
    HICON LoadIcon(int id) override { return HICON(id); }
    void SetIcon(bool big, HICON icon) override;
    LONG GetExStyle() override;
    void SetExStyle(LONG style) override;
    void SetLayeredAttributes(COLORREF key, BYTE alpha, DWORD flags) override;
    void SetWindowPos(int x, int y, int cx, int cy, UINT flags) override;
    void ShowWindow(int cmd) override;
    void SetForegroundWindow() override;
    void InvalidateRect(bool erase) override;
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
    bool IsKeyDown(WPARAM vk) override { return keysDown.count(vk) != 0; }
    void TrackPopupMenu(const std::vector<MenuItem>& items, POINT screen) override;
    bool NotifyIcon(DWORD op, const TrayIconRecord& rec) override;
    LRESULT AnswerAccessibleObject(WPARAM wp, LPARAM lp, AccessibleSource& source) override;
    void NotifyAccessibleEvent(DWORD event, LONG child) override;
    void ReleaseAccessibleObject() override;

    // The window's procedure from now on (null: none), for what the system sends the window
    // back by itself while a test drives the dialog directly (RunModal sets it too).
    void Attach(CWnd* dlg) { m_dlg = dlg; }
    // Sends one message to the dialog as the platform's dispatch would, outside a modal run.
    LRESULT Send(CWnd& dlg, UINT msg, WPARAM wp = 0, LPARAM lp = 0);

    void Record(std::string s) { calls.push_back(std::move(s)); }

private:
    std::string m_root;
    std::map<std::string, std::deque<FakeAnswer>> m_answers;
    std::deque<MSG> m_queue;
    std::deque<MSG> m_sent;
    bool m_pumping = false;
    CWnd* m_dlg = nullptr;
    bool m_ending = false;
    int m_dcs = 0;
    int m_requestsInSpan = 0;
    int m_tempFiles = 0;
    std::map<std::string, UINT> m_registered;
};

} // namespace dorvex
