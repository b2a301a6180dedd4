/* Holds something another program needs, for the installer's and the launcher's tests.
 *   hold.exe file PATH SECONDS    PATH open for reading, shared for reading only: nobody may
 *                                 write, delete or rename it meanwhile
 *   hold.exe mutex NAME SECONDS   the named mutex, as a running install holds it
 *   hold.exe mapping NAME SECONDS a named file mapping made with the default rights, as any
 *                                 program of the session (a standard user's) could make it
 * Prints "held" once it holds it, then waits. */
#include <stdio.h>
#include <wchar.h>
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
    HANDLE h = NULL;
    if (argc != 4)
        return 2;
    if (wcscmp(argv[1], L"file") == 0)
        h = CreateFileW(argv[2], GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    else if (wcscmp(argv[1], L"mutex") == 0)
        h = CreateMutexW(NULL, TRUE, argv[2]);
    else if (wcscmp(argv[1], L"mapping") == 0)
        h = CreateFileMappingW(INVALID_HANDLE_VALUE, NULL, PAGE_READONLY, 0, 32, argv[2]);
    if (h == NULL || h == INVALID_HANDLE_VALUE) {
        printf("cannot hold: error %lu\n", (unsigned long)GetLastError());
        return 1;
    }
    printf("held\n");
    fflush(stdout);
    Sleep((DWORD)_wtoi(argv[3]) * 1000);
    CloseHandle(h);
    return 0;
}
