// HTTP through WinINet: the system's configured proxy, redirects and cache as WinINet does them.
//
// Every blocking call keeps to the caller's budget. NB: WinINet's own timeout options cannot
// do that: they bound each wait on the socket, so a server that trickles a byte now and then
// never trips them, and name resolution ignores them. Closing the handle from another thread
// is WinINet's way to cancel a blocking call, but Wine 8 leaves a call blocked in recv() until
// the server closes (measured: 20 s with a 1 s budget). Asynchronous WinINet needs a callback
// state machine whose completions still arrive after a handle is closed. So every WinINet call,
// from InternetOpen to the last InternetCloseHandle, runs in order on one HTTP thread, as it
// ran on the GUI thread before; the GUI thread hands it one call at a time and waits with a
// deadline (WaitForSingleObject: no message is dispatched, so no handler runs in between).
// When the deadline passes, the GUI thread closes the request's handles, which cancels the call
// where the system can, and leaves; that thread ends when its call returns, and the next
// request gets a new one.
#include "platform/win32/platform_win32.h"

#include <functional>
#include <vector>

#include "platform/win32/late_bound.h"
#include "platform/win32/scoped_win32.h"

namespace dorvex {

namespace {

std::string WinInetDescription(DWORD code) {
    return DescribeError(code, GetModuleHandleW(L"wininet.dll"));
}

[[noreturn]] void Throw(DWORD code) {
    throw CInternetException(code, WinInetDescription(code));
}

// The thread WinINet calls run on, and what it shares with its callers; freed by the last
// one to let go. NB: one thread serves every request for the life of the process, and is
// replaced only when a call on it is late. Under Wine 8 a thread's exit now and then crashed
// the process (a page fault in Wine's own code, twice in about 200 fault-table runs, with a
// thread started and ended per request), so threads are not made and ended per request.
class RequestThread {
public:
    // The thread for the next request: the current one, or a new one where the last one was
    // left with a late call.
    static RequestThread* Current() {
        static RequestThread* current = nullptr; // the GUI thread's alone: calls never overlap
        if (!current || current->m_abandoned) {
            if (current)
                current->Release();
            current = Start();
        }
        InterlockedIncrement(&current->m_refs); // the request's own
        return current;
    }

    static RequestThread* Start() {
        auto* t = new RequestThread();
        win::KernelHandle thread;
        if (t->m_wake && t->m_done)
            thread.Reset(CreateThread(nullptr, 0, &Loop, t, 0, nullptr));
        if (!thread) {
            const DWORD error = GetLastError();
            delete t;
            Throw(error);
        }
        t->m_refs = 2; // the process's and the thread's
        return t;
    }

    // Runs `call` on the thread and waits at most `budgetMs`. False when the caller gave up:
    // the call may still be running, and the thread ends once it returns.
    bool Run(std::function<void()> call, DWORD budgetMs) {
        if (m_abandoned)
            return false;
        m_call = std::move(call);
        ResetEvent(m_done.get());
        SetEvent(m_wake.get());
        if (WaitForSingleObject(m_done.get(), budgetMs) == WAIT_OBJECT_0)
            return true;
        // The call is late: from now on the thread ends after it, and touches nothing else.
        m_abandoned = true;
        return false;
    }

    // The process lets go of a thread with a late call: it ends once the call returns.
    void Release() {
        m_quit = true;
        SetEvent(m_wake.get());
        Unref();
    }

    void Unref() {
        if (InterlockedDecrement(&m_refs) == 0)
            delete this;
    }

private:
    RequestThread()
        : m_wake(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
          m_done(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

    static ::DWORD WINAPI Loop(void* p) {
        auto* t = static_cast<RequestThread*>(p);
        for (;;) {
            WaitForSingleObject(t->m_wake.get(), INFINITE);
            if (t->m_quit)
                break;
            t->m_call();
            SetEvent(t->m_done.get());
            if (t->m_abandoned)
                break;
        }
        t->Unref();
        return 0;
    }

    win::KernelHandle m_wake, m_done;
    std::function<void()> m_call;
    volatile ::LONG m_refs = 1;
    volatile bool m_quit = false, m_abandoned = false;
};

// One request: the thread its calls run on, and its handles. The handles are made, used and
// closed on that thread, except when a call is late: then the caller closes them to cancel it.
class Request {
public:
    Request() : m_thread(RequestThread::Current()) {}
    ~Request() {
        const HINTERNET file = m_file, session = m_session;
        m_file = m_session = nullptr;
        if (file || session) {
            try {
                // Closing does not wait on the network; the budget only guards a stuck one.
                Call(
                    [file, session] {
                        if (file)
                            late::InternetCloseHandle(file);
                        if (session)
                            late::InternetCloseHandle(session);
                    },
                    5000);
            } catch (const CInternetException&) {
            }
        }
        m_thread->Unref();
    }
    Request(const Request&) = delete;
    Request& operator=(const Request&) = delete;

    // Runs `call` on the request's thread within `budgetMs`; throws the timeout otherwise,
    // after `late` (which cancels what the call opened itself).
    void Call(std::function<void()> call, DWORD budgetMs, std::function<void()> late = {}) {
        if (budgetMs == 0 || !m_thread->Run(std::move(call), budgetMs)) {
            // The thread may still be in a call on these handles: closing them is what
            // cancels it where the system can. It touches them no more.
            if (late)
                late();
            CloseHandles();
            Throw(kErrorInternetTimeout);
        }
    }

    HINTERNET m_session = nullptr;
    HINTERNET m_file = nullptr;

private:
    void CloseHandles() {
        if (m_file)
            late::InternetCloseHandle(m_file);
        if (m_session)
            late::InternetCloseHandle(m_session);
        m_file = m_session = nullptr;
    }

    RequestThread* m_thread;
};

class WinInetResponse : public HttpResponse {
public:
    WinInetResponse(std::unique_ptr<Request> r, int status, int64_t expected)
        : m_r(std::move(r)), m_status(status), m_expected(expected) {}
    int Status() const override { return m_status; }
    size_t Read(char* buf, size_t n, DWORD budgetMs) override {
        if (!m_r->m_file)
            Throw(kErrorInternetTimeout); // an earlier read ran out of time
        // Shared with the call, which may outlive this frame when it is late.
        struct ReadState {
            std::vector<char> buf;
            ::DWORD count = 0, error = 0;
            bool ok = false;
        };
        auto st = std::make_shared<ReadState>();
        st->buf.resize(n);
        HINTERNET file = m_r->m_file;
        m_r->Call(
            [st, file] {
                // NB: a synchronous InternetReadFile waits until the whole buffer is full.
                // Asking what has arrived first makes a read return with the first bytes, so
                // a slow transfer that keeps moving is never taken for a silent one.
                ::DWORD available = 0;
                st->ok = late::InternetQueryDataAvailable(file, &available, 0, 0) &&
                         (available == 0 ||
                          late::InternetReadFile(file, st->buf.data(),
                                                 std::min(::DWORD(st->buf.size()), available),
                                                 &st->count));
                st->error = GetLastError();
            },
            budgetMs);
        if (!st->ok)
            Throw(st->error);
        std::copy_n(st->buf.data(), st->count, buf);
        m_received += st->count;
        // NB: WinINet reports a connection closed before Content-Length bytes as a normal end
        // of the body; without this check a cut-off download would count as complete.
        if (st->count == 0 && m_expected >= 0 && m_received < uint64_t(m_expected)) {
            constexpr DWORD kConnectionReset = 12031; // ERROR_INTERNET_CONNECTION_RESET
            Throw(kConnectionReset);
        }
        return st->count;
    }

private:
    std::unique_ptr<Request> m_r;
    int m_status;
    int64_t m_expected; // Content-Length, when the server gave one
    uint64_t m_received = 0;
};

} // namespace

std::unique_ptr<HttpResponse> Win32Platform::OpenUrl(const std::string& url, DWORD budgetMs) {
    if (budgetMs == 0)
        Throw(kErrorInternetTimeout);
    // Shared with the call, which may outlive this frame when it is late.
    struct OpenState {
        std::string agent, url;
        HINTERNET session = nullptr, file = nullptr;
        ::DWORD error = 0, status = 0;
        int64_t expected = -1;
        bool statusRead = false;
        volatile bool late = false; // the caller gave up: what the call opens, it closes
    };
    auto st = std::make_shared<OpenState>();
    st->agent = AppName();
    st->url = url;
    auto r = std::make_unique<Request>();
    r->Call(
        [st] {
            st->session = late::InternetOpenA(st->agent.c_str(), INTERNET_OPEN_TYPE_PRECONFIG,
                                              nullptr, nullptr, 0);
            if (!st->session) {
                st->error = GetLastError();
                return;
            }
            // Addresses are 8-bit text as the servers gave it; the A call passes the bytes
            // unchanged.
            HINTERNET file = late::InternetOpenUrlA(st->session, st->url.c_str(), nullptr, 0,
                                                    INTERNET_FLAG_TRANSFER_ASCII, 1);
            if (!file) {
                st->error = GetLastError();
                return;
            }
            if (st->late) {
                late::InternetCloseHandle(file); // the caller closed the session and left
                return;
            }
            st->file = file;
            ::DWORD size = sizeof st->status;
            st->statusRead = late::HttpQueryInfoA(
                file, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &st->status, &size, nullptr);
            ::DWORD length = 0;
            size = sizeof length;
            if (late::HttpQueryInfoA(file, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER,
                                     &length, &size, nullptr))
                st->expected = length;
        },
        budgetMs,
        [st] {
            st->late = true;
            // Closing the session cancels the open where the system can.
            if (HINTERNET s = st->session)
                late::InternetCloseHandle(s);
        });
    r->m_session = st->session;
    r->m_file = st->file;
    if (!st->file)
        Throw(st->error);
    // Wine's WinINet opens an address whose server closed the connection without answering,
    // as if an empty page had come; a reply with no status line is no answer at all.
    if (!st->statusRead || st->status == 0) {
        constexpr DWORD kInvalidResponse = 12152; // ERROR_HTTP_INVALID_SERVER_RESPONSE
        Throw(kInvalidResponse);
    }
    return std::make_unique<WinInetResponse>(std::move(r), int(st->status), st->expected);
}

uint64_t Win32Platform::TickCount() {
    return GetTickCount64();
}

} // namespace dorvex
