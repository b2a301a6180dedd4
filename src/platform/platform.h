// The one interface between the launcher's core and the system it runs on.
//
// The core never sees a native handle: it talks about "the launcher window", paths in Windows
// form ("C:\VALMOR\..."), addresses as 8-bit text and resources by numeric id. Each backend
// (win32/, posix/, fake/) implements this table; the core reaches it through Platform::Get().
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/wintypes.h"

namespace dorvex {

// WinINet's code for a request given up on; every backend reports a spent budget with it.
inline constexpr DWORD kErrorInternetTimeout = 12002; // ERROR_INTERNET_TIMEOUT

// One HTTP answer whose headers have arrived; the body is read from it in pieces.
//
// Every call that waits on the network takes a budget in milliseconds. A call that has not
// finished within its budget gives up and throws CInternetException(kErrorInternetTimeout, the
// system's text for it); a budget of 0 gives up at once. The policy (how long a request may
// take) is the core's, in net/http.cpp; backends only keep to the budget they are handed.
class HttpResponse {
public:
    virtual ~HttpResponse() = default;
    virtual int Status() const = 0;
    // 1 to n bytes of the body as soon as any have arrived, 0 at its end. Throws
    // CInternetException when the transfer breaks or the budget runs out.
    virtual size_t Read(char* buf, size_t n, DWORD budgetMs) = 0;
};

// A program file's Authenticode signature, as the system judges it.
struct SignatureInfo {
    enum class Status {
        Unsigned, // no signature at all, or none that could be read
        Trusted,  // the system's signature check (WinVerifyTrust) accepts it
        Refused,  // signed, but the check refuses it: a changed byte, an untrusted chain
    };
    Status status = Status::Unsigned;
    // The signer's organisation (O) and common name (CN), each whole, as the certificate holds
    // them (a NUL byte included); empty where there is none, or more than one.
    std::string organization, commonName;
    bool operator==(const SignatureInfo&) const = default;
};

// A new file of its own, open from its creation to its end and shared with nobody who might
// write, rename or delete it: what is checked in it is what takes the target's place. Every
// operation goes through the one open handle, never through the path. Closing it without
// ReplaceTarget deletes it. Throws CFileException on a failed write or replacement.
class OutFile {
public:
    virtual ~OutFile() = default;
    virtual void Write(const char* buf, size_t n) = 0;
    // Everything written is on the disk; the file stays open, and locked.
    virtual void Flush() = 0;
    // Its signature, read through the open handle.
    virtual SignatureInfo Signature() = 0;
    // Puts this file in the place of `target` (renamed through the handle) and closes it.
    virtual void ReplaceTarget(const std::string& target) = 0;
    // For messages and logs only.
    virtual const std::string& Path() const = 0;
};

// How a page is opened or a program started. The launcher runs elevated, and whatever it
// starts itself inherits its administrator token; an elevated launcher uses only the last two.
enum class ProgramStart {
    Direct,       // by the launcher itself, with its own token (only when it is not elevated)
    DesktopShell, // handed to the desktop's shell (Explorer), which runs it with the user's rights
    UserTask,     // a one-time Task Scheduler task at least privilege for the session's user
};

// Where the single-instance object lives: in a private namespace whose boundary requires one
// group, so that only a process holding that group (enabled, as an elevated administrator's
// token has it) can create or open the namespace, and so the name.
struct InstanceName {
    std::string boundary;      // the boundary descriptor's name
    std::string requiredSid;   // the group the boundary requires (SID text)
    std::string namespaceSddl; // who may open the namespace (SDDL text)
    std::string alias;         // the namespace's prefix
    std::string name;          // the object's name inside it
};

struct MenuItem {
    UINT flags; // MF_STRING, MF_CHECKED, MF_SEPARATOR
    UINT id;
    std::string text;
};

struct TrayIconRecord {
    UINT flags; // NIF_*: which of the fields below the shell takes
    UINT id;
    UINT callbackMessage;
    int iconId;
    std::string tipUtf8;
};

using DcHandle = std::uintptr_t;

class CWnd;

// What a screen reader is told of the launcher window: a tool bar of push buttons, in screen
// coordinates, as it stands when asked.
struct AccessibleButton {
    std::string name;   // 8-bit text (UTF-8)
    RECT screen{};      // the rectangle the pointer's hit test uses
    std::string action; // what its default action is called
    bool focused = false, hot = false;
};
struct AccessibleView {
    std::string name;
    bool visible = false; // false while the window waits in the tray
    std::vector<AccessibleButton> buttons;
};

// The window's side of its accessible object, which the backend makes when a reader first asks
// and which asks back on every call.
class AccessibleSource {
public:
    virtual AccessibleView DescribeForReader() = 0;
    // The default action of button `child` (1..n): what a click on it does. Called from inside a
    // reader's call, so it only asks for the click to happen once that call has returned.
    virtual void PressForReader(int child) = 0;

protected:
    ~AccessibleSource() = default;
};

class Platform {
public:
    virtual ~Platform() = default;
    static Platform& Get();
    static void Set(Platform* p); // the backend installs itself once, before start-up

    // --- process and framework
    virtual std::string AppName() = 0; // the executable's name without extension
    virtual void InitUserInterface() = 0;
    virtual int MessageBox(const std::string& textUtf8, UINT type) = 0;
    virtual void BeginWaitCursor() = 0;
    virtual void EndWaitCursor() = 0;
    // The session-wide single-instance object, made once and held for the life of the process;
    // true when another instance of the launcher holds it already. `gotHandle` is false when
    // no object could be made at all.
    virtual bool CreateNamedMapping(const InstanceName& where, bool* gotHandle) = 0;
    virtual UINT RegisterWindowMessage(const std::string& name) = 0;

    // --- HTTP. Throws CInternetException when the address cannot be opened within the budget.
    virtual std::unique_ptr<HttpResponse> OpenUrl(const std::string& url, DWORD budgetMs) = 0;
    // Milliseconds from a fixed start; only differences mean anything.
    virtual uint64_t TickCount() = 0;

    // --- files and folders
    virtual bool FindFile(const std::string& path) = 0;
    // One level, with the security descriptor `sddl` (SDDL text; empty: the parent's, inherited).
    // False when it cannot be created, also when it exists already (which is left as it is).
    virtual bool CreateDirectory(const std::string& path, const std::string& sddl) = 0;
    // A new, exclusively created file of an unguessable name in the folder of `target`.
    virtual std::unique_ptr<OutFile> CreateTempFileFor(const std::string& target) = 0;
    // The four 16-bit parts of the file version, or nothing when the file has none.
    virtual std::optional<std::array<uint16_t, 4>> FileVersion(const std::string& path) = 0;
    // The signature of the running program itself.
    virtual SignatureInfo OwnSignature() = 0;
    // True when this build was signed as it was made (every Windows build is): its own
    // signature must then be readable and trusted, or it trusts no download.
    virtual bool BuiltSigned() = 0;

    // --- settings profile (INI), with the Windows profile functions' semantics
    virtual int GetPrivateProfileInt(const std::string& section, const std::string& key, int def,
                                     const std::string& path) = 0;
    virtual bool WritePrivateProfileString(const std::string& section, const std::string& key,
                                           const std::string& value, const std::string& path) = 0;

    // --- user's settings store (HKEY_CURRENT_USER), shell and programs
    // The string value, or nothing when the key does not open or the value is absent or no string.
    virtual std::optional<std::string> ReadUserString(const std::string& subkey,
                                                      const std::string& value) = 0;
    // Opens the page `url` in the user's default browser in the way `how`; false when it could
    // not be handed over that way.
    virtual bool ShellOpen(const std::string& url, ProgramStart how) = 0;
    // True when the launcher's own token holds administrator rights that a program it starts
    // would inherit (false with UAC off or for a standard user's token).
    virtual bool IsElevated() = 0;
    // Starts the program `path` (the whole path is the program, never split at its blanks; no
    // arguments) in the way `how`; false when it did not start that way.
    virtual bool StartProgram(const std::string& path, int showCmd, ProgramStart how) = 0;
    // True when `path` names an existing file that is not a folder.
    virtual bool IsProgramFile(const std::string& path) = 0;

    // --- screen
    virtual int GetSystemMetrics(int index) = 0;
    virtual COLORREF GetSysColor(int index) = 0;
    // Whether the user has high contrast on (SPI_GETHIGHCONTRAST).
    virtual bool HighContrast() = 0;

    // --- the launcher window
    virtual int RunModal(CWnd& dlg, int templateId) = 0; // creates the window, runs the loop
    virtual void EndDialog(int result) = 0;
    virtual LRESULT CallDefault(UINT msg, WPARAM wp, LPARAM lp) = 0;
    virtual bool DefaultPreTranslate(const MSG& msg) = 0; // the dialog keyboard handling
    virtual HICON LoadIcon(int id) = 0;                   // shared by the system, never destroyed
    virtual void SetIcon(bool big, HICON icon) = 0;
    virtual LONG GetExStyle() = 0;
    virtual void SetExStyle(LONG style) = 0;
    virtual void SetLayeredAttributes(COLORREF key, BYTE alpha, DWORD flags) = 0;
    virtual void SetWindowPos(int x, int y, int cx, int cy, UINT flags) = 0;
    virtual void ShowWindow(int cmd) = 0;
    // Brings the window to the front with the keyboard; allowed while the user acts on it.
    virtual void SetForegroundWindow() = 0;
    virtual void InvalidateRect(bool erase) = 0;
    virtual POINT ClientToScreen(POINT pt) = 0;
    virtual void SetHandCursor() = 0;
    virtual bool TrackMouseLeave() = 0;
    virtual void PostMessage(UINT msg, WPARAM wp, LPARAM lp) = 0;
    virtual DcHandle BeginPaint() = 0;
    virtual void EndPaint(DcHandle dc) = 0;
    virtual DcHandle GetClientDc() = 0;
    virtual void ReleaseDc(DcHandle dc) = 0;
    // Bitmap resource `id` drawn scaled onto (0, 0, cx, cy), pixels of `transparent` left out.
    virtual bool DrawBitmap(DcHandle dc, int id, int cx, int cy, COLORREF transparent) = 0;
    // The system's keyboard-focus cue around `r` (client coordinates).
    virtual void DrawFocusCue(DcHandle dc, const RECT& r) = 0;
    // A solid frame `width` pixels wide just inside `r`, in `colour`.
    virtual void DrawFrame(DcHandle dc, const RECT& r, COLORREF colour, int width) = 0;
    // Whether the key `vk` is held down as the message being handled was sent.
    virtual bool IsKeyDown(WPARAM vk) = 0;
    // Shows the menu at a screen point; a chosen item comes back as WM_COMMAND.
    virtual void TrackPopupMenu(const std::vector<MenuItem>& items, POINT screen) = 0;
    virtual bool NotifyIcon(DWORD op, const TrayIconRecord& rec) = 0;

    // --- screen readers (MSAA)
    // The answer to WM_GETOBJECT(wp, lp) for the window's client area: its accessible object,
    // made at the first such question and kept, asking `source`; 0 when none can be given (the
    // default procedure answers then).
    virtual LRESULT AnswerAccessibleObject(WPARAM wp, LPARAM lp, AccessibleSource& source) = 0;
    // Tells readers that `event` happened to child `child` of the client object (CHILDID_SELF:
    // the object itself).
    virtual void NotifyAccessibleEvent(DWORD event, LONG child) = 0;
    // The window goes: a reader that still holds its object gets "disconnected" from now on.
    virtual void ReleaseAccessibleObject() = 0;
};

} // namespace dorvex
