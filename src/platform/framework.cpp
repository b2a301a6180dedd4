/*
 * Holds the one installed Platform and the one application object, and routes each window message
 * through a chain of static message maps. A window's map is searched first and its base maps
 * after; a message no entry claims goes on to Platform::CallDefault. Anything thrown out of a
 * handler, OnInitDialog or InitInstance is shown in a stop box and the program runs on.
 * Platform::Set must be called before any code reaches Platform::Get.
 */
#include "platform/framework.h"

#include <exception>

namespace dorvex {

namespace {
Platform* g_platform = nullptr;
CWinApp* g_app = nullptr;

// Shows what left a handler, as the framework's dispatch does, so the launcher runs on.
void ReportException(const CException& e) {
    std::string text;
    // A description that is missing or empty falls back to the framework's fixed error text, so
    // the box never comes up blank.
    if (!e.GetErrorMessage(text) || text.empty())
        text = kInternalErrorText;
    AfxMessageBox(text, MB_ICONSTOP);
}
void ReportUnknown() {
    AfxMessageBox(kInternalErrorText, MB_ICONSTOP);
}
} // namespace

// Throws std::logic_error, rather than returning a dangling reference, when no backend has been
// set.
Platform& Platform::Get() {
    if (!g_platform)
        throw std::logic_error("no platform backend installed");
    return *g_platform;
}
void Platform::Set(Platform* p) {
    g_platform = p;
}

bool CInternetException::GetErrorMessage(std::string& out) const {
    out = m_description;
    return !out.empty();
}
bool CFileException::GetErrorMessage(std::string& out) const {
    out = m_description;
    return !out.empty();
}

int AfxMessageBox(const std::string& textUtf8, UINT type) {
    // The exclamation icon is added only when no icon bits are given, so a call passing
    // MB_ICONSTOP keeps its stop icon.
    if ((type & MB_ICONMASK) == 0)
        type |= MB_ICONEXCLAMATION;
    return Platform::Get().MessageBox(textUtf8, type);
}

// --- CWnd ----------------------------------------------------------------------------------------

const MessageMap* CWnd::GetMessageMap() const {
    static const MessageMap map{nullptr, {}};
    return &map;
}

// For WM_COMMAND the command id is the low word of wParam, so 0x00010001 looks for id 1; any other
// message matches on the message alone. The first match in the most derived map wins, so a derived
// entry overrides its base.
MessageHandler CWnd::FindHandler(UINT message, WPARAM wParam) const {
    const UINT id = UINT(wParam & 0xFFFF);
    for (const MessageMap* m = GetMessageMap(); m; m = m->base) {
        for (const MessageMapEntry& e : m->entries) {
            if (e.message == message && (message != WM_COMMAND || e.id == id))
                return e.handler;
        }
    }
    return nullptr;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The current message is saved and restored so that a nested WindowProc call, such as a
    // default procedure sending the window another message, leaves Default() working on the outer
    // message once the nested call returns.
    const MSG saved = m_current;
    m_current = MSG{message, wParam, lParam};
    LRESULT result = 0;
    try {
        if (MessageHandler h = FindHandler(message, wParam))
            result = h(*this, wParam, lParam);
        else
            result = Platform::Get().CallDefault(message, wParam, lParam);
    } catch (const CException& e) {
        ReportException(e);
    } catch (...) {
        ReportUnknown();
    }
    m_current = saved;
    return result;
}

bool CWnd::DeferredDuringRequest(UINT message) const {
    return (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) || message == WM_MOUSELEAVE ||
           (message >= WM_KEYFIRST && message <= WM_KEYLAST) || message == WM_COMMAND ||
           message == WM_SYSCOMMAND || message == WM_CLOSE || message == WM_CONTEXTMENU ||
           message == WM_TIMER;
}

LRESULT CWnd::Default() {
    return Platform::Get().CallDefault(m_current.message, m_current.wParam, m_current.lParam);
}

// --- CDialog -----------------------------------------------------------------------------------

const MessageMap* CDialog::GetMessageMap() const {
    // WM_CLOSE reaches the default dialog procedure, which turns it into IDCANCEL.
    static const MessageMapEntry entries[] = {
        OnCommand<&CDialog::OnOK>(IDOK),
        OnCommand<&CDialog::OnCancel>(IDCANCEL),
    };
    // The base is CWnd's map, whose own base is null, so the search ends there.
    static const MessageMap map{CWnd::GetMessageMap(), entries};
    return &map;
}

LRESULT CDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // WM_INITDIALOG goes to the virtual OnInitDialog and never to the map.
    if (message != WM_INITDIALOG)
        return CWnd::WindowProc(message, wParam, lParam);
    // OnInitDialog is dispatched like a handler: what leaves it is reported, the dialog runs on.
    try {
        return OnInitDialog();
    } catch (const CException& e) {
        ReportException(e);
    } catch (...) {
        ReportUnknown();
    }
    // Returned only after a reported exception, as if OnInitDialog had returned TRUE.
    return TRUE;
}

int CDialog::DoModal() {
    return Platform::Get().RunModal(*this, m_templateId);
}

BOOL CDialog::PreTranslateMessage(const MSG& msg) {
    return Platform::Get().DefaultPreTranslate(msg) ? TRUE : FALSE;
}

// --- CWinApp -----------------------------------------------------------------------------------

CWinApp::CWinApp() {
    g_app = this;
}
// The slot is cleared only if it still holds this object, so destroying an older object does not
// unregister a newer one.
CWinApp::~CWinApp() {
    if (g_app == this)
        g_app = nullptr;
}
CWinApp* AfxGetApp() {
    return g_app;
}

// Returns -1 when no application object exists or an exception escapes. When InitInstance returns
// true it returns 0 without calling ExitInstance; when it returns false it returns ExitInstance's
// code.
int AfxWinMain() {
    CWinApp* app = AfxGetApp();
    if (!app)
        return -1;
    int code = 0;
    try {
        if (app->InitInstance())
            return 0; // the launcher has no message loop outside its dialog
        code = app->ExitInstance();
    } catch (const CException& e) {
        ReportException(e);
        code = -1;
    } catch (...) {
        ReportUnknown();
        code = -1;
    }
    return code;
}

} // namespace dorvex
