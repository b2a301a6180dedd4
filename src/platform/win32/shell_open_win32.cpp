// Opening a page or starting a program without the launcher's administrator rights. The
// launcher runs elevated (its manifest asks for it, to write into C:\VALMOR), and a browser or
// program started by it would inherit that token: every page, and everything it downloads,
// would run as administrator. The desktop's own shell (Explorer) runs with the user's rights,
// so the file is handed to it through its automation objects (Wine's `explorer /desktop` serves
// them too); where there is no such shell (PC-room software in Explorer's place, Explorer
// ended, a service session) the core tries a one-time task (task_start_win32.cpp) and then
// nothing.
#include "platform/win32/platform_win32.h"

#include "platform/win32/late_bound.h"
#include "platform/win32/scoped_win32.h"

#include <exdisp.h>
#include <shldisp.h>
#include <shlobj.h>
#include <shobjidl.h>

namespace dorvex {

namespace {

// ShellExecute by the desktop's shell: `file` whole, no arguments, the verb "open".
bool ExecuteThroughDesktopShell(const std::wstring& file, int showCmd) {
    using win::ComPtr;
    ComPtr<IShellWindows> windows;
    if (FAILED(late::CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_LOCAL_SERVER,
                                      IID_IShellWindows, windows.PutVoid())))
        return false;
    win::Variant desktop, empty;
    desktop.v.vt = VT_I4;
    desktop.v.lVal = CSIDL_DESKTOP;
    long hwnd = 0;
    ComPtr<IDispatch> found;
    if (windows->FindWindowSW(&desktop.v, &empty.v, SWC_DESKTOP, &hwnd, SWFO_NEEDDISPATCH,
                              found.Put()) != S_OK ||
        !found)
        return false;
    ComPtr<IServiceProvider> services;
    if (FAILED(found->QueryInterface(IID_IServiceProvider, services.PutVoid())))
        return false;
    ComPtr<IShellBrowser> browser;
    if (FAILED(services->QueryService(SID_STopLevelBrowser, IID_IShellBrowser, browser.PutVoid())))
        return false;
    ComPtr<IShellView> view;
    if (FAILED(browser->QueryActiveShellView(view.Put())) || !view)
        return false;
    ComPtr<IDispatch> background;
    if (FAILED(view->GetItemObject(SVGIO_BACKGROUND, IID_IDispatch, background.PutVoid())))
        return false;
    ComPtr<IShellFolderViewDual> folderView;
    if (FAILED(background->QueryInterface(IID_IShellFolderViewDual, folderView.PutVoid())))
        return false;
    ComPtr<IDispatch> app;
    if (FAILED(folderView->get_Application(app.Put())) || !app)
        return false;
    ComPtr<IShellDispatch2> shell;
    if (FAILED(app->QueryInterface(IID_IShellDispatch2, shell.PutVoid())))
        return false;
    const win::Bstr name(late::SysAllocString(file.c_str()));
    win::Variant none, verb, show;
    verb.v.vt = VT_BSTR;
    verb.v.bstrVal = late::SysAllocString(L"open"); // the variant frees it
    show.v.vt = VT_I4;
    show.v.lVal = showCmd;
    if (!name || !verb.v.bstrVal)
        return false;
    return SUCCEEDED(shell->ShellExecute(name.get(), none.v, none.v, verb.v, show.v));
}

} // namespace

bool OpenUnelevated(const std::string& url) {
    const win::ComScope com(COINIT_MULTITHREADED);
    return ExecuteThroughDesktopShell(Widen(url), SW_SHOWNORMAL);
}

bool StartThroughDesktopShell(const std::string& program, int showCmd) {
    const win::ComScope com(COINIT_MULTITHREADED);
    return ExecuteThroughDesktopShell(Widen(program), showCmd);
}

} // namespace dorvex
