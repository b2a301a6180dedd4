/* What a screen reader sees of the launcher: finds the launcher window among the dialogs on the
 * screen by its accessible name, and prints its accessible object and each child, one line
 * each, in UTF-8:
 *   bar <name> role=<role> children=<n> state=<hex>
 *   button <i> role=<role> rect=<left>,<top>,<width>,<height> state=<hex> action=<text> name=<text>
 * With "press N" it then calls accDoDefaultAction on child N, as a reader's "activate" does,
 * and prints "pressed N" with the result. Exit code 0 when the window was found and read.
 *   reader_probe.exe [press N] */
#define COBJMACROS
#include <oleacc.h>
#include <stdio.h>
#include <wchar.h>
#include <windows.h>

static void put(const wchar_t* text) {
    char buf[512];
    int n = WideCharToMultiByte(CP_UTF8, 0, text ? text : L"", -1, buf, sizeof buf, NULL, NULL);
    fputs(n > 0 ? buf : "?", stdout);
}

static VARIANT child(LONG id) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = id;
    return v;
}

static HWND found;
static IAccessible* found_acc;

static BOOL CALLBACK look(HWND hwnd, LPARAM unused) {
    wchar_t cls[64];
    IAccessible* acc = NULL;
    BSTR name = NULL;
    (void)unused;
    if (!GetClassNameW(hwnd, cls, 64) || wcscmp(cls, L"#32770") != 0)
        return TRUE;
    if (FAILED(AccessibleObjectFromWindow(hwnd, (DWORD)OBJID_CLIENT, &IID_IAccessible,
                                          (void**)&acc)) ||
        !acc)
        return TRUE;
    if (SUCCEEDED(IAccessible_get_accName(acc, child(CHILDID_SELF), &name)) && name &&
        wcscmp(name, L"DorvexLauncher") == 0) {
        found = hwnd;
        found_acc = acc;
        SysFreeString(name);
        return FALSE;
    }
    SysFreeString(name);
    IAccessible_Release(acc);
    return TRUE;
}

int wmain(int argc, wchar_t** argv) {
    IAccessible* acc;
    LONG count = 0, i;
    VARIANT role, state;
    int press = argc == 3 && wcscmp(argv[1], L"press") == 0 ? _wtoi(argv[2]) : 0;
    CoInitializeEx(NULL, COINIT_APARTMENTTHREADED);
    EnumWindows(look, 0);
    if (!found_acc) {
        puts("no window answers as DorvexLauncher");
        return 2;
    }
    acc = found_acc;
    IAccessible_get_accChildCount(acc, &count);
    VariantInit(&role);
    VariantInit(&state);
    IAccessible_get_accRole(acc, child(CHILDID_SELF), &role);
    IAccessible_get_accState(acc, child(CHILDID_SELF), &state);
    printf("bar DorvexLauncher role=%ld children=%ld state=0x%lx\n", (long)role.lVal, (long)count,
           (unsigned long)state.lVal);
    for (i = 1; i <= count; ++i) {
        LONG l = 0, t = 0, w = 0, h = 0;
        BSTR name = NULL, action = NULL;
        VariantInit(&role);
        VariantInit(&state);
        IAccessible_get_accRole(acc, child(i), &role);
        IAccessible_get_accState(acc, child(i), &state);
        IAccessible_accLocation(acc, &l, &t, &w, &h, child(i));
        IAccessible_get_accName(acc, child(i), &name);
        IAccessible_get_accDefaultAction(acc, child(i), &action);
        printf("button %ld role=%ld rect=%ld,%ld,%ld,%ld state=0x%lx action=", (long)i,
               (long)role.lVal, (long)l, (long)t, (long)w, (long)h, (unsigned long)state.lVal);
        put(action);
        fputs(" name=", stdout);
        put(name);
        fputs("\n", stdout);
        SysFreeString(name);
        SysFreeString(action);
    }
    if (press) {
        HRESULT hr = IAccessible_accDoDefaultAction(acc, child(press));
        printf("pressed %d 0x%lx\n", press, (unsigned long)hr);
    }
    fflush(stdout);
    IAccessible_Release(acc);
    CoUninitialize();
    return 0;
}
