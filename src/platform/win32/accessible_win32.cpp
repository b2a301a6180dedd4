// The launcher window's accessible object (MSAA IAccessible): a tool bar whose children 1..n
// are push buttons, each a simple element with a name, a screen rectangle, states and the
// default action. Every call asks the dialog afresh (AccessibleSource), so nothing here can go
// stale. UI Automation clients read it through the system's MSAA proxy.
//
// It lives on the GUI thread, in the single-threaded apartment that thread enters at the first
// WM_GETOBJECT: the COM libraries are loaded then, never at start-up. A reader in another
// process reaches it through the proxy LresultFromObject makes.
#include "platform/win32/platform_win32.h"

#include "platform/win32/late_bound.h"

#include <new>
#include <oleacc.h>
#include <utility>

namespace dorvex {

namespace {

// IID_IAccessible, written out so that no import library of oleacc is needed.
constexpr GUID kIidAccessible = {
    0x618736e0, 0x3c3d, 0x11cf, {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

// Any exception from Widen ends here as nullptr, the same result a failed SysAllocString gives.
// Callers report nullptr as E_OUTOFMEMORY.
BSTR MakeBstr(const std::string& utf8) {
    try {
        return late::SysAllocString(Widen(utf8).c_str());
    } catch (...) {
        return nullptr;
    }
}

// The reference count starts at 1, the reference Win32Platform holds in m_accessible until
// ReleaseAccessibleObject. Child id 0 (CHILDID_SELF) is the tool bar itself, and id k is buttons[k
// - 1] of the current view.
class LauncherAccessible final : public IAccessible {
public:
    LauncherAccessible(HWND hwnd, AccessibleSource* source) : m_hwnd(hwnd), m_source(source) {}

    // The window is going: from now on every call says so.
    void Disconnect() { m_source = nullptr; }

    // --- IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out)
            return E_POINTER;
        // IUnknown, IDispatch and IAccessible all give the same pointer, because IAccessible
        // derives from IDispatch.
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) ||
            IsEqualIID(iid, kIidAccessible)) {
            *out = static_cast<IAccessible*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ::ULONG STDMETHODCALLTYPE AddRef() override { return ::ULONG(InterlockedIncrement(&m_refs)); }
    ::ULONG STDMETHODCALLTYPE Release() override {
        // The count returned comes from the local variable, never from the member of an object
        // that may already be deleted.
        const ::LONG n = InterlockedDecrement(&m_refs);
        if (n == 0)
            delete this;
        return ::ULONG(n);
    }

    // --- IDispatch: readers call the interface directly; no type library is offered.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(::UINT* n) override {
        if (!n)
            return E_POINTER;
        *n = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(::UINT, LCID, ITypeInfo** info) override {
        if (info)
            *info = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, ::UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     ::UINT*) override {
        return E_NOTIMPL;
    }

    // --- IAccessible
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
        if (!parent)
            return E_POINTER;
        *parent = nullptr;
        if (!m_source)
            return CO_E_OBJNOTCONNECTED;
        // The window object the system makes for the launcher window holds ours as its client.
        using Std = HRESULT WINAPI(HWND, ::LONG, REFIID, void**);
        // Looked up once per process. Without oleacc, the bar reports no parent, through S_FALSE.
        static auto* const create = late::Load<Std>(L"oleacc.dll", "CreateStdAccessibleObject");
        if (!create)
            return S_FALSE;
        return create(m_hwnd, OBJID_WINDOW, IID_IDispatch, reinterpret_cast<void**>(parent));
    }
    HRESULT STDMETHODCALLTYPE get_accChildCount(::LONG* count) override {
        if (!count)
            return E_POINTER;
        *count = 0;
        if (!m_source)
            return CO_E_OBJNOTCONNECTED;
        *count = ::LONG(m_source->DescribeForReader().buttons.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        AccessibleView view;
        const HRESULT hr = Child(child, &view);
        if (FAILED(hr))
            return hr;
        // Child still runs first, so a bad id or a disconnected object fails instead of answering
        // S_FALSE.
        return S_FALSE; // every child is a simple element, answered by this object
    }
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
        if (!name)
            return E_POINTER;
        *name = nullptr;
        AccessibleView view;
        ::LONG id = 0;
        const HRESULT hr = Child(child, &view, &id);
        if (FAILED(hr))
            return hr;
        *name = MakeBstr(id == CHILDID_SELF ? view.name : view.buttons[size_t(id - 1)].name);
        return *name ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
        // Value, description, help and shortcut all go through NoText. A valid child gets
        // DISP_E_MEMBERNOTFOUND, and a bad one gets Child's error.
        return NoText(child, value);
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* text) override {
        return NoText(child, text);
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
        if (!role)
            return E_POINTER;
        late::VariantInit(role);
        AccessibleView view;
        ::LONG id = 0;
        const HRESULT hr = Child(child, &view, &id);
        if (FAILED(hr))
            return hr;
        role->vt = VT_I4;
        role->lVal = id == CHILDID_SELF ? ROLE_SYSTEM_TOOLBAR : ROLE_SYSTEM_PUSHBUTTON;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
        if (!state)
            return E_POINTER;
        late::VariantInit(state);
        AccessibleView view;
        ::LONG id = 0;
        const HRESULT hr = Child(child, &view, &id);
        if (FAILED(hr))
            return hr;
        // Focus is the keyboard's: only while the launcher window has it.
        const bool active = GetForegroundWindow() == m_hwnd;
        ::LONG bits = view.visible ? 0 : STATE_SYSTEM_INVISIBLE;
        if (id == CHILDID_SELF) {
            bits |= STATE_SYSTEM_FOCUSABLE;
            bool anyFocused = false;
            for (const AccessibleButton& b : view.buttons)
                anyFocused = anyFocused || b.focused;
            // The bar reports focus only while the window is in the foreground and no button
            // claims focus, so the bar and a focused button never both report it.
            if (active && !anyFocused)
                bits |= STATE_SYSTEM_FOCUSED;
        } else {
            const AccessibleButton& b = view.buttons[size_t(id - 1)];
            bits |= STATE_SYSTEM_FOCUSABLE;
            if (active && b.focused)
                bits |= STATE_SYSTEM_FOCUSED;
            if (b.hot)
                bits |= STATE_SYSTEM_HOTTRACKED;
        }
        state->vt = VT_I4;
        state->lVal = bits;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override {
        return NoText(child, help);
    }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT, ::LONG* topic) override {
        if (file)
            *file = nullptr;
        if (topic)
            *topic = 0;
        // Answers for any child id without checking it.
        return m_source ? DISP_E_MEMBERNOTFOUND : CO_E_OBJNOTCONNECTED;
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* keys) override {
        return NoText(child, keys);
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override {
        if (!focus)
            return E_POINTER;
        late::VariantInit(focus);
        if (!m_source)
            return CO_E_OBJNOTCONNECTED;
        if (GetForegroundWindow() != m_hwnd)
            return S_FALSE; // VT_EMPTY: the focus is not in this window
        const AccessibleView view = m_source->DescribeForReader();
        focus->vt = VT_I4;
        focus->lVal = CHILDID_SELF;
        // With no button focused, the bar is reported. If several buttons claim focus, the last
        // one wins.
        for (size_t i = 0; i < view.buttons.size(); ++i) {
            if (view.buttons[i].focused)
                focus->lVal = ::LONG(i + 1);
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override {
        if (!selection)
            return E_POINTER;
        late::VariantInit(selection);
        return m_source ? S_FALSE : CO_E_OBJNOTCONNECTED; // nothing can be selected
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
        if (!action)
            return E_POINTER;
        *action = nullptr;
        AccessibleView view;
        ::LONG id = 0;
        const HRESULT hr = Child(child, &view, &id);
        if (FAILED(hr))
            return hr;
        if (id == CHILDID_SELF)
            return S_FALSE; // the bar itself does nothing
        *action = MakeBstr(view.buttons[size_t(id - 1)].action);
        return *action ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE accSelect(::LONG, VARIANT child) override {
        AccessibleView view;
        const HRESULT hr = Child(child, &view);
        // Selection is not supported, so a valid child gets DISP_E_MEMBERNOTFOUND. Bad ids still
        // get E_INVALIDARG.
        return FAILED(hr) ? hr : DISP_E_MEMBERNOTFOUND;
    }
    HRESULT STDMETHODCALLTYPE accLocation(::LONG* left, ::LONG* top, ::LONG* width, ::LONG* height,
                                          VARIANT child) override {
        if (!left || !top || !width || !height)
            return E_POINTER;
        *left = *top = *width = *height = 0;
        AccessibleView view;
        ::LONG id = 0;
        const HRESULT hr = Child(child, &view, &id);
        if (FAILED(hr))
            return hr;
        ::RECT r{};
        if (id == CHILDID_SELF) {
            // The bar's location is the whole window rectangle in screen coordinates, frame
            // included.
            GetWindowRect(m_hwnd, &r);
        } else {
            const RECT& b = view.buttons[size_t(id - 1)].screen;
            // The view's RECT is copied field by field into a Win32 ::RECT. Width and height below
            // are right minus left and bottom minus top.
            r = ::RECT{b.left, b.top, b.right, b.bottom};
        }
        *left = r.left;
        *top = r.top;
        *width = r.right - r.left;
        *height = r.bottom - r.top;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accNavigate(::LONG dir, VARIANT start, VARIANT* end) override {
        if (!end)
            return E_POINTER;
        late::VariantInit(end);
        AccessibleView view;
        ::LONG id = 0;
        const HRESULT hr = Child(start, &view, &id);
        if (FAILED(hr))
            return hr;
        const ::LONG n = ::LONG(view.buttons.size());
        ::LONG to = 0;
        // From the bar, only FIRSTCHILD and LASTCHILD move. With no buttons, both give 0 and end
        // as S_FALSE.
        if (id == CHILDID_SELF) {
            if (dir == NAVDIR_FIRSTCHILD)
                to = n > 0 ? 1 : 0;
            else if (dir == NAVDIR_LASTCHILD)
                to = n;
            else
                return S_FALSE; // the bar's siblings are the system's to tell
        } else if (dir == NAVDIR_NEXT || dir == NAVDIR_RIGHT || dir == NAVDIR_DOWN) {
            // There is no wrapping: with 3 buttons, NEXT from 3 and PREVIOUS from 1 both give 0.
            // Any other direction from a button also gives 0.
            to = id < n ? id + 1 : 0;
        } else if (dir == NAVDIR_PREVIOUS || dir == NAVDIR_LEFT || dir == NAVDIR_UP) {
            to = id > 1 ? id - 1 : 0;
        }
        if (to == 0)
            return S_FALSE;
        end->vt = VT_I4;
        end->lVal = to;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accHitTest(::LONG x, ::LONG y, VARIANT* hit) override {
        if (!hit)
            return E_POINTER;
        late::VariantInit(hit);
        if (!m_source)
            return CO_E_OBJNOTCONNECTED;
        const AccessibleView view = m_source->DescribeForReader();
        // Buttons are tested first, with half-open rectangles, so a point on a shared edge belongs
        // to the button whose left or top edge it is. The first match wins.
        for (size_t i = 0; i < view.buttons.size(); ++i) {
            const RECT& b = view.buttons[i].screen;
            if (x >= b.left && x < b.right && y >= b.top && y < b.bottom) {
                hit->vt = VT_I4;
                hit->lVal = ::LONG(i + 1);
                return S_OK;
            }
        }
        ::RECT r{};
        GetWindowRect(m_hwnd, &r);
        // A point inside the window but on no button hits the bar. A point outside the window
        // gives S_FALSE with VT_EMPTY.
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) {
            hit->vt = VT_I4;
            hit->lVal = CHILDID_SELF;
            return S_OK;
        }
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
        AccessibleView view;
        ::LONG id = 0;
        const HRESULT hr = Child(child, &view, &id);
        if (FAILED(hr))
            return hr;
        if (id == CHILDID_SELF)
            return DISP_E_MEMBERNOTFOUND;
        // PressForReader takes the same 1-based id, which Child has just checked against the view.
        m_source->PressForReader(int(id));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

private:
    // The view as it stands, and the child `v` names in it (CHILDID_SELF or 1..n).
    HRESULT Child(const VARIANT& v, AccessibleView* view, ::LONG* id = nullptr) {
        // The disconnected check comes before the child id is looked at, so after Disconnect every
        // id fails with CO_E_OBJNOTCONNECTED.
        if (!m_source)
            return CO_E_OBJNOTCONNECTED;
        if (v.vt != VT_I4)
            return E_INVALIDARG;
        *view = m_source->DescribeForReader();
        // Ids run from 0 to n: with 3 buttons, 4 or -1 gets E_INVALIDARG.
        if (v.lVal < 0 || v.lVal > ::LONG(view->buttons.size()))
            return E_INVALIDARG;
        if (id)
            *id = v.lVal;
        return S_OK;
    }
    // A property this object has for none of its parts.
    HRESULT NoText(const VARIANT& child, BSTR* out) {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        AccessibleView view;
        const HRESULT hr = Child(child, &view);
        return FAILED(hr) ? hr : DISP_E_MEMBERNOTFOUND;
    }

    ::LONG m_refs = 1;
    HWND m_hwnd;
    AccessibleSource* m_source;
};

} // namespace

// Returns 0, meaning no object, when oleacc or the window is missing or COM cannot be entered.
// Otherwise the object is made on the first call and reused after that.
LRESULT Win32Platform::AnswerAccessibleObject(WPARAM wp, LPARAM, AccessibleSource& source) {
    using FromObject = LRESULT WINAPI(REFIID, ::WPARAM, LPUNKNOWN);
    static auto* const fromObject = late::Load<FromObject>(L"oleacc.dll", "LresultFromObject");
    if (!fromObject || !m_hwnd)
        return 0;
    if (!m_accessible) {
        // The apartment stays entered for the window's life: the proxies readers hold live in it.
        const HRESULT hr = late::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        // RPC_E_CHANGED_MODE means the thread already uses another apartment mode. The object is
        // still made, but m_comEntered stays false, so no CoUninitialize follows.
        m_comEntered = SUCCEEDED(hr);
        if (FAILED(hr) && hr != RPC_E_CHANGED_MODE)
            return 0;
        // The object keeps the address of source, which must stay valid until
        // ReleaseAccessibleObject disconnects it.
        m_accessible = new (std::nothrow) LauncherAccessible(m_hwnd, &source);
        if (!m_accessible)
            return 0;
    }
    const LRESULT r =
        fromObject(kIidAccessible, wp, static_cast<LauncherAccessible*>(m_accessible));
    // A failing HRESULT comes back as a negative value and is reported as 0.
    return r > 0 ? r : 0;
}

void Win32Platform::NotifyAccessibleEvent(DWORD event, LONG child) {
    // Without a window there is nothing to raise the event on, so it is dropped.
    if (m_hwnd)
        NotifyWinEvent(event, m_hwnd, OBJID_CLIENT, child);
}

void Win32Platform::ReleaseAccessibleObject() {
    if (!m_accessible)
        return;
    auto* object = static_cast<LauncherAccessible*>(m_accessible);
    // Disconnect comes first, so any call that still arrives in this process fails with
    // CO_E_OBJNOTCONNECTED instead of reaching the source.
    object->Disconnect();
    // Readers in other processes drop their proxies now instead of calling a dead window.
    using Disconnect = HRESULT WINAPI(LPUNKNOWN, ::DWORD);
    if (auto* f = late::Load<Disconnect>(L"ole32.dll", "CoDisconnectObject"))
        f(object, 0);
    // Drops only the reference taken at creation. The object is deleted once the last reader's
    // reference is gone as well.
    object->Release();
    m_accessible = nullptr;
    // exchange clears the flag, so CoUninitialize runs at most once, and only if CoInitializeEx
    // succeeded here.
    if (std::exchange(m_comEntered, false))
        late::CoUninitialize();
}

} // namespace dorvex
