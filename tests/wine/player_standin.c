/* Stands in for the music player: leaves "player-ran.txt" beside itself, with its command line
 * and the program that started it (the desktop's shell, or the launcher itself). */
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include <tlhelp32.h> /* after windows.h, which it needs */

/* The image name of the process that started this one, or "?". */
static void parent_name(char* out, size_t size) {
    PROCESSENTRY32 e;
    DWORD self = GetCurrentProcessId(), parent = 0;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    strcpy(out, "?");
    if (snap == INVALID_HANDLE_VALUE)
        return;
    e.dwSize = sizeof e;
    for (BOOL ok = Process32First(snap, &e); ok; ok = Process32Next(snap, &e))
        if (e.th32ProcessID == self)
            parent = e.th32ParentProcessID;
    e.dwSize = sizeof e;
    for (BOOL ok = Process32First(snap, &e); ok && parent; ok = Process32Next(snap, &e))
        if (e.th32ProcessID == parent) {
            lstrcpynA(out, e.szExeFile, (int)size);
            break;
        }
    CloseHandle(snap);
}

int WINAPI WinMain(HINSTANCE a, HINSTANCE b, LPSTR cmd, int show) {
    char path[MAX_PATH], parent[MAX_PATH];
    DWORD n = GetModuleFileNameA(NULL, path, MAX_PATH);
    (void)a, (void)b;
    while (n > 0 && path[n - 1] != '\\')
        --n;
    strcpy(path + n, "player-ran.txt");
    parent_name(parent, sizeof parent);
    FILE* f = fopen(path, "w");
    if (f) {
        fprintf(f, "show=%d cmd=%s\nparent=%s\n", show, cmd, parent);
        fclose(f);
    }
    return 0;
}
