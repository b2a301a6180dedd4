/*
 * Supplies the probe's clocks, reads its mode from DORVEX_BENCH (or "startup" when it is unset)
 * and appends "name value" lines to the file named by DORVEX_BENCH_OUT. ReportTimes sorts a run's
 * samples and reports their median and mean through Report.
 */
#include "probe.h"

#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace bench {

namespace {
// Joins the two halves into one count of 100 ns ticks, so dividing by 10000 gives milliseconds.
double FileTimeMs(const FILETIME& ft) {
    const ULONGLONG t = (ULONGLONG(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    return double(t) / 10000.0; // 100 ns units
}
const char* ModeText() {
    const char* env = std::getenv("DORVEX_BENCH");
    return env ? env : "startup";
}
int Less(const void* a, const void* b) {
    const double x = *static_cast<const double*>(a), y = *static_cast<const double*>(b);
    return x < y ? -1 : x > y ? 1 : 0;
}
} // namespace

// The ticks-per-millisecond rate is read once, on the first call; a 10 MHz counter gives 10000.
double NowMs() {
    static double perMs = 0;
    if (perMs == 0) {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        perMs = double(f.QuadPart) / 1000.0;
    }
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    return double(c.QuadPart) / perMs;
}

// Both times count from the same 1601 epoch, so their difference is the time since the process was
// created.
double MsSinceProcessStart() {
    FILETIME created, exited, kernel, user, now;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    GetSystemTimePreciseAsFileTime(&now);
    return FileTimeMs(now) - FileTimeMs(created);
}

double UnixMsNow() {
    FILETIME now;
    GetSystemTimePreciseAsFileTime(&now);
    return FileTimeMs(now) - 11644473600000.0; // 1601 to 1970
}

double PeakWorkingSetKb() {
    PROCESS_MEMORY_COUNTERS pmc{};
    pmc.cb = sizeof pmc;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc))
        return -1;
    return double(pmc.PeakWorkingSetSize) / 1024.0;
}

// The name must be followed by NUL or ':', so "hover" matches "hover:10" but not "hovering".
bool ModeIs(const char* name) {
    const char* m = ModeText();
    const size_t n = std::strlen(name);
    return std::strncmp(m, name, n) == 0 && (m[n] == '\0' || m[n] == ':');
}

// Field 0 is the mode name. For "click:50:10:20", field 2 skips two colons and reads 10; a missing
// or empty field gives the fallback.
int ModeInt(int field, int fallback) {
    const char* p = ModeText();
    for (int i = 0; i < field; ++i) {
        p = std::strchr(p, ':');
        if (!p)
            return fallback;
        ++p;
    }
    return *p && *p != ':' ? std::atoi(p) : fallback;
}

void Report(const char* name, double value) {
    const char* path = std::getenv("DORVEX_BENCH_OUT");
    if (!path)
        return;
    if (FILE* f = std::fopen(path, "ab")) { // "\n" alone: the harness reads it on Linux
        std::fprintf(f, "%s %.4f\n", name, value);
        std::fclose(f);
    }
}

void ReportFirstPaint() {
    // Taken first: the readings below cost time of their own.
    const double sinceStart = MsSinceProcessStart();
    const double wall = UnixMsNow();
    Report("startup_ms", sinceStart);
    Report("paint_unix_ms", wall);
    Report("peak_working_set_kb", PeakWorkingSetKb());
    // The screen-reader support costs a start nothing: its DLL comes with the first reader.
    Report("oleacc_loaded", GetModuleHandleW(L"oleacc.dll") ? 1 : 0);
}

// Sorts the caller's array in place. For sorted {1,2,3,5}, the median is (2+3)/2 = 2.5.
void ReportTimes(const char* name, double* ms, int n) {
    if (n <= 0)
        return;
    std::qsort(ms, size_t(n), sizeof *ms, &Less);
    double sum = 0;
    for (int i = 0; i < n; ++i)
        sum += ms[i];
    char key[64];
    std::snprintf(key, sizeof key, "%s_median_ms", name);
    Report(key, n % 2 ? ms[n / 2] : (ms[n / 2 - 1] + ms[n / 2]) / 2);
    std::snprintf(key, sizeof key, "%s_mean_ms", name);
    Report(key, sum / n);
}

} // namespace bench
