/* Runs a program and prints its whole exit code. A Unix shell sees only the low 8 bits of a
 * Windows program's exit code (1603 arrives as 67), and installers speak in codes above 255.
 *   exit_code.exe PROGRAM [ARGUMENTS...]   prints "exit N", and exits 0 once it has run */
#include <stdio.h>
#include <wchar.h>
#include <windows.h>

int wmain(void) {
    /* Everything after our own name, as it was given. */
    const wchar_t* line = GetCommandLineW();
    int quoted = 0;
    while (*line && (quoted || (*line != L' ' && *line != L'\t'))) {
        if (*line == L'"')
            quoted = !quoted;
        ++line;
    }
    while (*line == L' ' || *line == L'\t')
        ++line;
    wchar_t* cmd = _wcsdup(line);
    STARTUPINFOW si = {sizeof si};
    PROCESS_INFORMATION pi;
    if (!cmd || !*cmd || !CreateProcessW(NULL, cmd, NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi)) {
        printf("cannot start: error %lu\n", (unsigned long)GetLastError());
        return 2;
    }
    DWORD code = 0;
    WaitForSingleObject(pi.hProcess, INFINITE);
    GetExitCodeProcess(pi.hProcess, &code);
    printf("exit %lu\n", (unsigned long)code);
    return 0;
}
