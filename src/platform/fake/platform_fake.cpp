/*
 * Records each call to the fake backend as text in `calls`, in order, and answers from fields the
 * test sets. Message boxes are always acknowledged with IDOK, and registered window messages keep
 * stable ids. Opening a page or starting a program succeeds only where the test allows it. The
 * wait cursor nests, and each outermost span stores how many requests OpenUrl counted while it
 * showed.
 */
#include "platform/fake/platform_fake.h"

#include <algorithm>

#include "platform/framework.h"

namespace dorvex {

size_t FakePlatform::Count(const std::string& prefix) const {
    return size_t(std::count_if(calls.begin(), calls.end(),
                                [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
}

int FakePlatform::MessageBox(const std::string& text, UINT type) {
    boxes.push_back(text + "|" + FakeHex(type));
    Record("MessageBox " + text);
    return IDOK;
}

void FakePlatform::BeginWaitCursor() {
    Record("BeginWaitCursor");
    // Only the outermost Begin resets the count, so nested cursors share one span.
    if (waitCursorDepth++ == 0)
        m_requestsInSpan = 0;
}
void FakePlatform::EndWaitCursor() {
    Record("EndWaitCursor");
    // Only the End that closes the outermost level stores the span's count.
    if (--waitCursorDepth == 0)
        waitCursorSpans.push_back(m_requestsInSpan);
}

bool FakePlatform::CreateNamedMapping(const InstanceName& where, bool* gotHandle) {
    Record("CreateNamedMapping " + where.alias + "\\" + where.name + " boundary=" + where.boundary +
           " sid=" + where.requiredSid + " sddl=" + where.namespaceSddl);
    *gotHandle = !mappingFails;
    // Another instance is reported only when the handle was obtained.
    return !mappingFails && otherInstanceRuns;
}

UINT FakePlatform::RegisterWindowMessage(const std::string& name) {
    Record("RegisterWindowMessage " + name);
    // emplace keeps an existing entry, so a repeated name returns its first id. Ids run from
    // 0xC000 in registration order: the first name gets 0xC000 and the second gets 0xC001.
    auto [it, inserted] = m_registered.emplace(name, 0xC000 + UINT(m_registered.size()));
    return it->second;
}

namespace {
const char* WayName(ProgramStart how) {
    static const char* const kHow[] = {"direct", "shell", "task"};
    // Indexed by the enum's value: 0 is direct, 1 is shell and 2 is task.
    return kHow[int(how)];
}
} // namespace

bool FakePlatform::ShellOpen(const std::string& url, ProgramStart how) {
    Record("ShellOpen " + std::string(WayName(how)) + " " + url);
    const bool ok =
        std::find(failingStarts.begin(), failingStarts.end(), how) == failingStarts.end();
    if (ok)
        opened.push_back(url);
    return ok;
}

bool FakePlatform::StartProgram(const std::string& path, int showCmd, ProgramStart how) {
    Record("StartProgram " + std::string(WayName(how)) + " " + path + " " +
           std::to_string(showCmd));
    // A program starts only if the test listed its path and the chosen way is not set to fail.
    const bool ok =
        std::find(startablePrograms.begin(), startablePrograms.end(), path) !=
            startablePrograms.end() &&
        std::find(failingStarts.begin(), failingStarts.end(), how) == failingStarts.end();
    if (ok)
        started.push_back(path);
    return ok;
}

int FakePlatform::GetSystemMetrics(int index) {
    Record("GetSystemMetrics " + std::to_string(index));
    // Any metric other than the screen size reads as 0.
    return index == SM_CXSCREEN ? screenWidth : index == SM_CYSCREEN ? screenHeight : 0;
}

COLORREF FakePlatform::GetSysColor(int index) {
    Record("GetSysColor " + std::to_string(index));
    // Every colour index except COLOR_HIGHLIGHT returns buttonFace.
    return index == COLOR_HIGHLIGHT ? highlight : buttonFace;
}

} // namespace dorvex
