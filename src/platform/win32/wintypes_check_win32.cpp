// The core speaks in Win32 codes of its own (platform/wintypes.h), so that it needs no
// system header. Here each one is held against <windows.h>: a wrong value fails the build.
// The core's values are taken first, since the system's macros of the same names would
// rewrite them once <windows.h> is in.
#include "platform/wintypes.h"

namespace core {
// Each capture carries the k_ prefix, a token distinct from the macro's name, so the later
// <windows.h> cannot rewrite it; auto keeps the core's own type, and the checks below compare
// values only, after the usual arithmetic conversions.
constexpr auto k_WM_DESTROY = dorvex::WM_DESTROY;
constexpr auto k_WM_PAINT = dorvex::WM_PAINT;
constexpr auto k_WM_CLOSE = dorvex::WM_CLOSE;
constexpr auto k_WM_QUERYDRAGICON = dorvex::WM_QUERYDRAGICON;
constexpr auto k_WM_SETICON = dorvex::WM_SETICON;
constexpr auto k_WM_NCLBUTTONDOWN = dorvex::WM_NCLBUTTONDOWN;
constexpr auto k_WM_KEYDOWN = dorvex::WM_KEYDOWN;
constexpr auto k_WM_SYSKEYDOWN = dorvex::WM_SYSKEYDOWN;
constexpr auto k_WM_INITDIALOG = dorvex::WM_INITDIALOG;
constexpr auto k_WM_COMMAND = dorvex::WM_COMMAND;
constexpr auto k_WM_MOUSEMOVE = dorvex::WM_MOUSEMOVE;
constexpr auto k_WM_LBUTTONDOWN = dorvex::WM_LBUTTONDOWN;
constexpr auto k_WM_LBUTTONUP = dorvex::WM_LBUTTONUP;
constexpr auto k_WM_LBUTTONDBLCLK = dorvex::WM_LBUTTONDBLCLK;
constexpr auto k_WM_RBUTTONDOWN = dorvex::WM_RBUTTONDOWN;
constexpr auto k_WM_MOUSELEAVE = dorvex::WM_MOUSELEAVE;
// The range bounds are held as well as the single codes, since any range test built on them is
// only as right as both of its ends.
constexpr auto k_WM_KEYFIRST = dorvex::WM_KEYFIRST;
constexpr auto k_WM_KEYLAST = dorvex::WM_KEYLAST;
constexpr auto k_WM_SYSCOMMAND = dorvex::WM_SYSCOMMAND;
constexpr auto k_WM_TIMER = dorvex::WM_TIMER;
constexpr auto k_WM_MOUSEFIRST = dorvex::WM_MOUSEFIRST;
constexpr auto k_WM_MOUSELAST = dorvex::WM_MOUSELAST;
constexpr auto k_WM_CONTEXTMENU = dorvex::WM_CONTEXTMENU;
constexpr auto k_WM_USER = dorvex::WM_USER;
constexpr auto k_VK_RETURN = dorvex::VK_RETURN;
constexpr auto k_VK_ESCAPE = dorvex::VK_ESCAPE;
constexpr auto k_VK_TAB = dorvex::VK_TAB;
constexpr auto k_VK_SHIFT = dorvex::VK_SHIFT;
constexpr auto k_VK_SPACE = dorvex::VK_SPACE;
constexpr auto k_VK_LEFT = dorvex::VK_LEFT;
constexpr auto k_VK_UP = dorvex::VK_UP;
constexpr auto k_VK_RIGHT = dorvex::VK_RIGHT;
constexpr auto k_VK_DOWN = dorvex::VK_DOWN;
constexpr auto k_VK_APPS = dorvex::VK_APPS;
constexpr auto k_VK_F10 = dorvex::VK_F10;
constexpr auto k_VK_F4 = dorvex::VK_F4;
constexpr auto k_WS_EX_TOOLWINDOW = dorvex::WS_EX_TOOLWINDOW;
constexpr auto k_WS_EX_APPWINDOW = dorvex::WS_EX_APPWINDOW;
constexpr auto k_WS_EX_LAYERED = dorvex::WS_EX_LAYERED;
constexpr auto k_LWA_COLORKEY = dorvex::LWA_COLORKEY;
constexpr auto k_SWP_NOMOVE = dorvex::SWP_NOMOVE;
constexpr auto k_SWP_NOZORDER = dorvex::SWP_NOZORDER;
constexpr auto k_SWP_SHOWWINDOW = dorvex::SWP_SHOWWINDOW;
constexpr auto k_HTCAPTION = dorvex::HTCAPTION;
constexpr auto k_MF_STRING = dorvex::MF_STRING;
constexpr auto k_MF_CHECKED = dorvex::MF_CHECKED;
constexpr auto k_MF_SEPARATOR = dorvex::MF_SEPARATOR;
constexpr auto k_NIM_ADD = dorvex::NIM_ADD;
constexpr auto k_NIM_DELETE = dorvex::NIM_DELETE;
constexpr auto k_NIF_MESSAGE = dorvex::NIF_MESSAGE;
constexpr auto k_NIF_ICON = dorvex::NIF_ICON;
constexpr auto k_NIF_TIP = dorvex::NIF_TIP;
// MB_ICONMASK covers the icon bits, so holding it keeps any masking of the core's MB_ICON values
// in step with the system's.
constexpr auto k_MB_OK = dorvex::MB_OK;
constexpr auto k_MB_ICONSTOP = dorvex::MB_ICONSTOP;
constexpr auto k_MB_ICONEXCLAMATION = dorvex::MB_ICONEXCLAMATION;
constexpr auto k_MB_ICONMASK = dorvex::MB_ICONMASK;
constexpr auto k_ERROR_ALREADY_EXISTS = dorvex::ERROR_ALREADY_EXISTS;
constexpr auto k_IDOK = dorvex::IDOK;
constexpr auto k_IDCANCEL = dorvex::IDCANCEL;
constexpr auto k_SW_HIDE = dorvex::SW_HIDE;
constexpr auto k_SW_SHOWNORMAL = dorvex::SW_SHOWNORMAL;
constexpr auto k_SW_SHOW = dorvex::SW_SHOW;
constexpr auto k_SM_CXSCREEN = dorvex::SM_CXSCREEN;
constexpr auto k_SM_CYSCREEN = dorvex::SM_CYSCREEN;
constexpr auto k_COLOR_BTNFACE = dorvex::COLOR_BTNFACE;
// Every code captured above has exactly one check below, in the same order; a capture added with
// no check would never be compared.
constexpr auto k_ID_HELP = dorvex::ID_HELP;
} // namespace core

#include <windows.h>

#include <shellapi.h>

// The pasted and the stringised operands are not macro-expanded, but the plain (name) is:
// DORVEX_SAME(WM_PAINT) becomes static_assert(core::k_WM_PAINT == (0x000F), "WM_PAINT"), so a
// mismatch stops the build and names the code.
#define DORVEX_SAME(name) static_assert(core::k_##name == (name), #name)

// From here each bare name is the system's macro, so the right side of every comparison is the
// value <windows.h> gives.
DORVEX_SAME(WM_DESTROY);
DORVEX_SAME(WM_PAINT);
DORVEX_SAME(WM_CLOSE);
DORVEX_SAME(WM_QUERYDRAGICON);
DORVEX_SAME(WM_SETICON);
DORVEX_SAME(WM_NCLBUTTONDOWN);
DORVEX_SAME(WM_KEYDOWN);
DORVEX_SAME(WM_SYSKEYDOWN);
DORVEX_SAME(WM_INITDIALOG);
DORVEX_SAME(WM_COMMAND);
DORVEX_SAME(WM_MOUSEMOVE);
DORVEX_SAME(WM_LBUTTONDOWN);
DORVEX_SAME(WM_LBUTTONUP);
DORVEX_SAME(WM_LBUTTONDBLCLK);
DORVEX_SAME(WM_RBUTTONDOWN);
DORVEX_SAME(WM_MOUSELEAVE);
DORVEX_SAME(WM_KEYFIRST);
DORVEX_SAME(WM_KEYLAST);
DORVEX_SAME(WM_SYSCOMMAND);
DORVEX_SAME(WM_TIMER);
DORVEX_SAME(WM_MOUSEFIRST);
DORVEX_SAME(WM_MOUSELAST);
DORVEX_SAME(WM_CONTEXTMENU);
DORVEX_SAME(WM_USER);
// Virtual-key codes are held in the same way; a key message carries one of them in its wParam.
DORVEX_SAME(VK_RETURN);
DORVEX_SAME(VK_ESCAPE);
DORVEX_SAME(VK_TAB);
DORVEX_SAME(VK_SHIFT);
DORVEX_SAME(VK_SPACE);
DORVEX_SAME(VK_LEFT);
DORVEX_SAME(VK_UP);
DORVEX_SAME(VK_RIGHT);
DORVEX_SAME(VK_DOWN);
DORVEX_SAME(VK_APPS);
DORVEX_SAME(VK_F10);
DORVEX_SAME(VK_F4);
DORVEX_SAME(WS_EX_TOOLWINDOW);
DORVEX_SAME(WS_EX_APPWINDOW);
DORVEX_SAME(WS_EX_LAYERED);
DORVEX_SAME(LWA_COLORKEY);
DORVEX_SAME(SWP_NOMOVE);
DORVEX_SAME(SWP_NOZORDER);
DORVEX_SAME(SWP_SHOWWINDOW);
DORVEX_SAME(HTCAPTION);
DORVEX_SAME(MF_STRING);
DORVEX_SAME(MF_CHECKED);
DORVEX_SAME(MF_SEPARATOR);
// The NIM_ and NIF_ tray codes are declared by <shellapi.h>, included above with <windows.h>.
DORVEX_SAME(NIM_ADD);
DORVEX_SAME(NIM_DELETE);
DORVEX_SAME(NIF_MESSAGE);
DORVEX_SAME(NIF_ICON);
DORVEX_SAME(NIF_TIP);
DORVEX_SAME(MB_OK);
DORVEX_SAME(MB_ICONSTOP);
DORVEX_SAME(MB_ICONEXCLAMATION);
DORVEX_SAME(MB_ICONMASK);
DORVEX_SAME(ERROR_ALREADY_EXISTS);
DORVEX_SAME(IDOK);
DORVEX_SAME(IDCANCEL);
DORVEX_SAME(SW_HIDE);
DORVEX_SAME(SW_SHOWNORMAL);
DORVEX_SAME(SW_SHOW);
DORVEX_SAME(SM_CXSCREEN);
DORVEX_SAME(SM_CYSCREEN);
DORVEX_SAME(COLOR_BTNFACE);
// Held to a fixed number instead of a system macro: changing the core's ID_HELP means changing
// this literal too, or the build fails.
static_assert(core::k_ID_HELP == 0xE146, "ID_HELP (the framework's, in no system header)");
