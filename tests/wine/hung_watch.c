/* Watches the launcher's windows for "Not Responding": every 200 ms, each visible top-level
 * window of a DorvexLauncher.exe process is asked IsHungAppWindow (TRUE once its thread has
 * taken no message for about 5 s). Runs until STOPFILE exists or SECONDS have passed, then
 * writes "responsive", or "unresponsive" with how long, to OUTFILE.
 *   hung_watch.exe OUTFILE STOPFILE SECONDS */
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>
#include <windows.h>

static int g_hung;

static BOOL CALLBACK Look(HWND hwnd, LPARAM unused) {
    DWORD pid = 0;
    wchar_t image[MAX_PATH];
    DWORD size = MAX_PATH;
    (void)unused;
    if (!IsWindowVisible(hwnd))
        return TRUE;
    GetWindowThreadProcessId(hwnd, &pid);
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process)
        return TRUE;
    if (QueryFullProcessImageNameW(process, 0, image, &size)) {
        const wchar_t* name = wcsrchr(image, L'\\');
        if (name && _wcsicmp(name + 1, L"DorvexLauncher.exe") == 0 && IsHungAppWindow(hwnd))
            g_hung = 1;
    }
    CloseHandle(process);
    return TRUE;
}

int wmain(int argc, wchar_t** argv) {
    if (argc != 4)
        return 2;
    const ULONGLONG end = GetTickCount64() + (ULONGLONG)_wtoi(argv[3]) * 1000;
    ULONGLONG hungMs = 0;
    while (GetTickCount64() < end && GetFileAttributesW(argv[2]) == INVALID_FILE_ATTRIBUTES) {
        g_hung = 0;
        EnumWindows(Look, 0);
        if (g_hung)
            hungMs += 200;
        Sleep(200);
    }
    FILE* out = _wfopen(argv[1], L"w");
    if (!out)
        return 1;
    if (hungMs)
        fprintf(out, "unresponsive %.1f s\n", hungMs / 1000.0);
    else
        fprintf(out, "responsive\n");
    fclose(out);
    return 0;
}
