// HTTP answered from the test's script, on the fake clock.
#include <algorithm>

#include "platform/fake/platform_fake.h"
#include "platform/framework.h"

namespace dorvex {

namespace {

// Thrown wherever a budget runs out, as the real transport reports a timeout.
[[noreturn]] void TimedOut() {
    throw CInternetException(kErrorInternetTimeout, "The operation timed out");
}

// Waits `delay` on the fake clock, or gives up where the budget ends first. The window takes
// what a waiting GUI thread takes meanwhile.
void Wait(FakePlatform& fake, uint64_t delay, DWORD budget) {
    // Only a real wait lets the window take sent messages; a zero delay passes without pumping.
    if (delay > 0)
        fake.PumpWhileWaiting();
    // The clock moves only as far as the budget before the timeout. For example, kFakeForever with
    // a budget of 5000 advances now by 5000 and then throws.
    if (delay > budget) {
        fake.now += budget;
        TimedOut();
    }
    fake.now += delay;
}

class ScriptedResponse : public HttpResponse {
public:
    ScriptedResponse(FakeAnswer a, FakePlatform& fake) : m_a(std::move(a)), m_fake(fake) {}
    int Status() const override { return m_a.status; }
    size_t Read(char* buf, size_t n, DWORD budgetMs) override {
        // Each read's budget is kept next to the opens' budgets, so tests can see how much time
        // remained for each call.
        m_fake.budgets.push_back(budgetMs);
        if (budgetMs == 0)
            TimedOut();
        size_t limit = m_a.body.size();
        if (m_a.breakAfter)
            limit = std::min(limit, *m_a.breakAfter);
        // A read that begins at the stall point waits forever and therefore times out. With
        // stallAfter 40, the read at position 40 throws after its budget.
        if (m_a.stallAfter && m_pos >= std::min(limit, *m_a.stallAfter))
            Wait(m_fake, kFakeForever, budgetMs);
        if (m_a.stallAfter)
            limit = std::min(limit, *m_a.stallAfter);
        const size_t k = std::min({n, m_a.readSize, limit - m_pos});
        // The break is raised only once every byte before breakAfter has been delivered.
        if (k == 0 && m_a.breakAfter)
            throw CInternetException(12030, m_a.breakText);
        // A read that delivers no bytes costs no time on the clock.
        if (k > 0)
            Wait(m_fake, m_a.readDelayMs, budgetMs);
        std::copy_n(m_a.body.data() + m_pos, k, buf);
        m_pos += k;
        m_fake.bodyReads.push_back(k);
        return k;
    }

private:
    FakeAnswer m_a;
    FakePlatform& m_fake;
    size_t m_pos = 0;
};

} // namespace

std::unique_ptr<HttpResponse> FakePlatform::OpenUrl(const std::string& url, DWORD budgetMs) {
    Record("OpenUrl " + url);
    requests.push_back(url);
    budgets.push_back(budgetMs);
    // Counts only requests made while a wait cursor shows, so each span's total can be checked.
    if (waitCursorDepth > 0)
        ++m_requestsInSpan;
    if (budgetMs == 0)
        TimedOut();
    auto it = m_answers.find(url);
    // A URL with no scripted answer behaves like an unreachable server.
    if (it == m_answers.end() || it->second.empty())
        throw CInternetException(12029, "A connection with the server could not be established");
    FakeAnswer a = it->second.front();
    if (it->second.size() > 1) // the last answer stays for every later request
        it->second.pop_front();
    if (a.openFails)
        throw CInternetException(12029, "A connection with the server could not be established");
    // Delays the headers, and may time out, only after the answer has been taken from the queue.
    Wait(*this, a.openDelayMs, budgetMs);
    return std::make_unique<ScriptedResponse>(std::move(a), *this);
}

} // namespace dorvex
