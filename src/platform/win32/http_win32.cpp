// HTTP through WinINet: the system's configured proxy, redirects and cache as WinINet does them.
//
// Every blocking call keeps to the caller's budget: it runs on the request thread
// (request_thread.h) while the GUI thread waits, keeping the window alive (WaitForRequest).
//
// What a request's calls share between the caller and that thread is one Shared record, behind
// one lock: its two handles, whether the caller gave up, and whether a call is running on them.
// The rules that keep a late call from ever using a handle after its close:
//  - every WinINet call is one step; a step starts only while the caller has not given up, and
//    takes the handle values it uses under the lock;
//  - a caller that gives up while a step runs closes the handles itself (which cancels the call
//    where the system can) and takes them out of the record; the step, when it returns, sees
//    that, closes whatever it opened itself, and is the last step;
//  - otherwise the handles are closed once, by the request's own close step or by the record's
//    owner that lets go of it last.
#include "platform/win32/platform_win32.h"

#include <vector>

#include "platform/win32/late_bound.h"
#include "platform/win32/request_thread.h"
#include "platform/win32/scoped_win32.h"

namespace dorvex {

namespace {

std::string WinInetDescription(::DWORD code) {
    return DescribeError(code, GetModuleHandleW(L"wininet.dll"));
}

[[noreturn]] void Throw(::DWORD code) {
    throw CInternetException(code, WinInetDescription(code));
}

struct Shared {
    win::CriticalSection lock;
    win::InternetHandle session, file; // under `lock`
    bool abandoned = false;            // under `lock`: the caller gave up
    bool inCall = false;               // under `lock`: a step is inside WinINet now
};

// One WinINet call on the request thread. `call` gets the handles' values and may return a
// handle it opened; `keep` stores that into the record. False when the step did not run, or
// ran but the caller had given up by its end (what it opened is then closed here).
template <typename Call, typename Keep> bool Step(Shared& s, Call call, Keep keep) {
    HINTERNET session, file;
    {
        win::Lock l(s.lock);
        if (s.abandoned)
            return false;
        s.inCall = true;
        session = s.session.get();
        file = s.file.get();
    }
    win::InternetHandle opened(call(session, file));
    win::Lock l(s.lock);
    s.inCall = false;
    if (s.abandoned)
        return false; // `opened` is closed on the way out; the caller closed the rest, or will
    keep(s, std::move(opened));
    return true;
}
template <typename Call> bool Step(Shared& s, Call call) {
    return Step(s, call, [](Shared&, win::InternetHandle&&) {});
}

// One request: the thread its calls run on, and what they share.
class Request {
public:
    explicit Request(Win32Platform& platform)
        : m_platform(platform), m_thread(RequestThread::ForNextRequest()),
          m_shared(std::make_shared<Shared>()) {}
    ~Request() {
        // The handles are closed on the thread that used them, in order after its calls.
        // Closing does not wait on the network; the budget only guards a stuck one.
        auto shared = m_shared;
        const bool done = m_thread->Run(
            [shared] {
                win::InternetHandle file, session;
                win::Lock l(shared->lock);
                if (shared->abandoned)
                    return;
                file = std::move(shared->file);
                session = std::move(shared->session);
            },
            5000, Waiter());
        if (!done)
            GiveUp();
    }
    Request(const Request&) = delete;
    Request& operator=(const Request&) = delete;

    // Runs `job` (its steps) on the request's thread within `budgetMs`; throws the timeout
    // otherwise, once the running call is cancelled where the system can.
    void Call(std::function<void()> job, ::DWORD budgetMs) {
        if (!m_thread->Run(std::move(job), budgetMs, Waiter())) {
            GiveUp();
            Throw(kErrorInternetTimeout);
        }
    }

    const std::shared_ptr<Shared>& shared() const { return m_shared; }

private:
    RequestThread::Wait Waiter() {
        return [this](HANDLE done, ::DWORD ms) { return m_platform.WaitForRequest(done, ms); };
    }
    void GiveUp() {
        win::InternetHandle file, session;
        {
            win::Lock l(m_shared->lock);
            if (m_shared->abandoned)
                return;
            m_shared->abandoned = true;
            if (!m_shared->inCall)
                return; // no step runs: the record's last owner closes the handles
            file = std::move(m_shared->file);
            session = std::move(m_shared->session);
        }
        // NB: closed while the step is inside a call on them: that is what cancels it, where
        // the system can. The step never uses them again.
    }

    Win32Platform& m_platform;
    std::shared_ptr<RequestThread> m_thread;
    std::shared_ptr<Shared> m_shared;
};

class WinInetResponse : public HttpResponse {
public:
    WinInetResponse(std::unique_ptr<Request> r, int status, int64_t expected)
        : m_r(std::move(r)), m_status(status), m_expected(expected) {}
    int Status() const override { return m_status; }
    size_t Read(char* buf, size_t n, DWORD budgetMs) override {
        if (m_gaveUp)
            Throw(kErrorInternetTimeout); // an earlier read ran out of time
        // Shared with the job, which may outlive this frame when it is late.
        struct ReadState {
            std::vector<char> buf;
            ::DWORD count = 0, error = 0;
            bool ok = false;
        };
        auto st = std::make_shared<ReadState>();
        st->buf.resize(n);
        auto shared = m_r->shared();
        try {
            m_r->Call(
                [st, shared] {
                    // NB: a synchronous InternetReadFile waits until the whole buffer is full.
                    // Asking what has arrived first makes a read return with the first bytes,
                    // so a slow transfer that keeps moving is never taken for a silent one.
                    ::DWORD available = 0;
                    if (!Step(*shared,
                              [&](HINTERNET, HINTERNET file) {
                                  st->ok = late::InternetQueryDataAvailable(file, &available, 0, 0);
                                  st->error = GetLastError();
                                  return HINTERNET(nullptr);
                              }) ||
                        !st->ok || available == 0)
                        return;
                    Step(*shared, [&](HINTERNET, HINTERNET file) {
                        st->ok = late::InternetReadFile(
                            file, st->buf.data(), std::min(::DWORD(st->buf.size()), available),
                            &st->count);
                        st->error = GetLastError();
                        return HINTERNET(nullptr);
                    });
                },
                budgetMs);
        } catch (const CInternetException&) {
            m_gaveUp = true;
            throw;
        }
        if (!st->ok)
            Throw(st->error);
        std::copy_n(st->buf.data(), st->count, buf);
        m_received += st->count;
        // NB: WinINet reports a connection closed before Content-Length bytes as a normal end
        // of the body; without this check a cut-off download would count as complete.
        if (st->count == 0 && m_expected >= 0 && m_received < uint64_t(m_expected)) {
            constexpr ::DWORD kConnectionReset = 12031; // ERROR_INTERNET_CONNECTION_RESET
            Throw(kConnectionReset);
        }
        return st->count;
    }

private:
    std::unique_ptr<Request> m_r;
    int m_status;
    int64_t m_expected; // Content-Length, when the server gave one
    uint64_t m_received = 0;
    bool m_gaveUp = false;
};

} // namespace

std::unique_ptr<HttpResponse> Win32Platform::OpenUrl(const std::string& url, DWORD budgetMs) {
    if (budgetMs == 0)
        Throw(kErrorInternetTimeout);
    // Shared with the job, which may outlive this frame when it is late.
    struct OpenState {
        std::string agent, url;
        ::DWORD error = 0, status = 0;
        int64_t expected = -1;
        bool opened = false, statusRead = false;
    };
    auto st = std::make_shared<OpenState>();
    st->agent = AppName();
    st->url = url;
    auto r = std::make_unique<Request>(*this);
    auto shared = r->shared();
    r->Call(
        [st, shared] {
            auto keepSession = [](Shared& s, win::InternetHandle&& h) { s.session = std::move(h); };
            auto keepFile = [](Shared& s, win::InternetHandle&& h) { s.file = std::move(h); };
            bool gotSession = false, gotFile = false;
            if (!Step(
                    *shared,
                    [&](HINTERNET, HINTERNET) {
                        HINTERNET h = late::InternetOpenA(
                            st->agent.c_str(), INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
                        st->error = GetLastError();
                        gotSession = h != nullptr;
                        return h;
                    },
                    keepSession) ||
                !gotSession)
                return;
            // Addresses are 8-bit text as the servers gave it; the A call passes the bytes
            // unchanged.
            if (!Step(
                    *shared,
                    [&](HINTERNET session, HINTERNET) {
                        HINTERNET h = late::InternetOpenUrlA(session, st->url.c_str(), nullptr, 0,
                                                             INTERNET_FLAG_TRANSFER_ASCII, 1);
                        st->error = GetLastError();
                        gotFile = h != nullptr;
                        return h;
                    },
                    keepFile) ||
                !gotFile)
                return;
            st->opened = true;
            Step(*shared, [&](HINTERNET, HINTERNET file) {
                ::DWORD size = sizeof st->status;
                st->statusRead =
                    late::HttpQueryInfoA(file, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER,
                                         &st->status, &size, nullptr);
                ::DWORD length = 0;
                size = sizeof length;
                if (late::HttpQueryInfoA(file, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER,
                                         &length, &size, nullptr))
                    st->expected = length;
                return HINTERNET(nullptr);
            });
        },
        budgetMs);
    if (!st->opened)
        Throw(st->error);
    // Wine's WinINet opens an address whose server closed the connection without answering,
    // as if an empty page had come; a reply with no status line is no answer at all.
    if (!st->statusRead || st->status == 0) {
        constexpr ::DWORD kInvalidResponse = 12152; // ERROR_HTTP_INVALID_SERVER_RESPONSE
        Throw(kInvalidResponse);
    }
    return std::make_unique<WinInetResponse>(std::move(r), int(st->status), st->expected);
}

uint64_t Win32Platform::TickCount() {
    return GetTickCount64();
}

bool Win32Platform::WaitForRequest(HANDLE done, ::DWORD budgetMs) {
    // NB: not WaitForSingleObject. A thread that takes no message for 5 s is "not responding":
    // Windows ghosts its window and spins the pointer. This wait paints, and lets the system
    // deliver what other threads send. Input is taken out of the queue as it comes, while the
    // window can still take it (a box shown after the request disables the window, and input
    // read then would be dropped), and kept with what the window defers; the modal loop posts
    // all of it back once the handler that made the request has returned (RunModal), so it runs
    // in order, once, and never inside another handler.
    const uint64_t deadline = GetTickCount64() + budgetMs;
    ++m_requestWaits;
    struct Leave {
        int& depth;
        ~Leave() { --depth; }
    } leave{m_requestWaits};
    for (;;) {
        const uint64_t now = GetTickCount64();
        if (now >= deadline)
            return WaitForSingleObject(done, 0) == WAIT_OBJECT_0;
        // Woken at least every 200 ms, so the system sees the thread take messages.
        const ::DWORD slice = ::DWORD(std::min<uint64_t>(deadline - now, 200));
        const ::DWORD r =
            MsgWaitForMultipleObjects(1, &done, FALSE, slice, QS_PAINT | QS_SENDMESSAGE | QS_INPUT);
        if (r == WAIT_OBJECT_0)
            return true;
        if (r == WAIT_FAILED)
            return false;
        ::MSG msg;
        // Sent messages are delivered inside PeekMessage whatever its filter.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE | PM_QS_INPUT))
            Defer(msg);
        for (int i = 0; i < 16 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE | PM_QS_PAINT); ++i)
            DispatchMessageW(&msg);
    }
}

void Win32Platform::Defer(const ::MSG& msg) {
    // A bound against a flood of pointer moves while a server keeps the launcher waiting.
    constexpr size_t kMaxDeferred = 4096;
    if (m_deferred.size() < kMaxDeferred)
        m_deferred.push_back(msg);
}

} // namespace dorvex
