// HTTP through WinINet: the system's configured proxy, redirects and cache as WinINet does them.
//
// Every blocking call keeps to the caller's budget. NB: WinINet's own timeout options cannot
// do that: they bound each wait on the socket, so a server that trickles a byte now and then
// never trips them, and name resolution ignores them. Closing the handle from another thread
// is WinINet's way to cancel a blocking call, but Wine 8 leaves a call blocked in recv() until
// the server closes (measured: 20 s with a 1 s budget). Asynchronous WinINet needs a callback
// state machine whose completions still arrive after a handle is closed. So each blocking call
// runs on a short-lived thread of its own while the GUI thread waits for it with a deadline
// (WaitForSingleObject: no message is dispatched, so no handler runs in between). When the
// deadline passes, the GUI thread closes the request's handles, which cancels the call where
// the system can, and leaves; the call's thread owns everything it still touches and cleans
// up when the call returns.
#include "platform/win32/platform_win32.h"

#include <functional>

#include "platform/win32/scoped_win32.h"

namespace dorvex {

namespace {

std::string WinInetDescription(DWORD code) {
    return DescribeError(code, GetModuleHandleW(L"wininet.dll"));
}

[[noreturn]] void Throw(DWORD code) {
    throw CInternetException(code, WinInetDescription(code));
}
[[noreturn]] void ThrowLastError() {
    Throw(GetLastError());
}

// One blocking call on a thread of its own. Shared by the waiting caller and the thread; the
// last of the two to let go frees it.
class Call {
public:
    // Runs `work` and waits at most `budgetMs` for it. True when it finished in time; false
    // when the caller gave up, and `abandon` has then been run on the caller's side (it closes
    // the handles the call uses). `leftover` runs on the call's thread if the work finishes
    // after the caller gave up (it releases what the work got).
    static bool Run(DWORD budgetMs, std::function<void()> work,
                    const std::function<void()>& abandon, std::function<void()> leftover) {
        auto* c = new Call(std::move(work), std::move(leftover));
        if (!c->m_done) {
            delete c;
            ThrowLastError();
        }
        c->m_refs = 2;
        win::KernelHandle thread(CreateThread(nullptr, 0, &Thread, c, 0, nullptr));
        if (!thread) {
            c->m_refs = 1;
            c->m_work(); // no thread to be had: the call runs here, unbounded as before
            c->Release();
            return true;
        }
        WaitForSingleObject(c->m_done.get(), budgetMs);
        const bool inTime =
            InterlockedCompareExchange(&c->m_state, kAbandoned, kRunning) == kFinished;
        if (!inTime)
            abandon();
        c->Release();
        return inTime;
    }

private:
    static constexpr ::LONG kRunning = 0, kFinished = 1, kAbandoned = 2;

    Call(std::function<void()> work, std::function<void()> leftover)
        : m_work(std::move(work)), m_leftover(std::move(leftover)),
          m_done(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

    static ::DWORD WINAPI Thread(void* p) {
        auto* c = static_cast<Call*>(p);
        c->m_work();
        if (InterlockedCompareExchange(&c->m_state, kFinished, kRunning) == kAbandoned &&
            c->m_leftover)
            c->m_leftover();
        SetEvent(c->m_done.get());
        c->Release();
        return 0;
    }
    void Release() {
        if (InterlockedDecrement(&m_refs) == 0)
            delete this;
    }

    std::function<void()> m_work, m_leftover;
    win::KernelHandle m_done;
    volatile ::LONG m_refs = 1;
    volatile ::LONG m_state = kRunning;
};

// The handles of one request; the file handle is closed before its session.
struct Request {
    win::InternetHandle session;
    win::InternetHandle file;
    // Closes both now, from the waiting side; a call still out on them fails where the system
    // cancels it, and otherwise returns on its own later.
    void Abandon() {
        file.Reset();
        session.Reset();
    }
};

class WinInetResponse : public HttpResponse {
public:
    WinInetResponse(Request r, int status) : m_r(std::move(r)), m_status(status) {
        ::DWORD length = 0, size = sizeof length;
        if (HttpQueryInfoA(m_r.file.get(), HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER,
                           &length, &size, nullptr))
            m_expected = length;
    }
    int Status() const override { return m_status; }
    size_t Read(char* buf, size_t n, DWORD budgetMs) override {
        if (budgetMs == 0 || !m_r.file)
            Throw(kErrorInternetTimeout);
        // The call's own buffer: after a timeout the call may still write into it.
        struct ReadState {
            std::vector<char> buf;
            ::DWORD got = 0, error = 0;
            bool ok = false;
        };
        auto state = std::make_shared<ReadState>();
        state->buf.resize(n);
        HINTERNET file = m_r.file.get();
        const bool inTime = Call::Run(
            budgetMs,
            [state, file] {
                // NB: a synchronous InternetReadFile waits until the whole buffer is full.
                // Asking what has arrived first makes a read return with the first bytes, so a
                // slow transfer that keeps moving is never taken for a silent one.
                ::DWORD available = 0;
                state->ok = InternetQueryDataAvailable(file, &available, 0, 0) &&
                            (available == 0 ||
                             InternetReadFile(file, state->buf.data(),
                                              std::min(::DWORD(state->buf.size()), available),
                                              &state->got));
                state->error = GetLastError();
            },
            [this] { m_r.Abandon(); }, nullptr);
        if (!inTime)
            Throw(kErrorInternetTimeout);
        if (!state->ok)
            Throw(state->error);
        const ::DWORD got = state->got;
        std::copy_n(state->buf.data(), got, buf);
        m_received += got;
        // NB: WinINet reports a connection closed before Content-Length bytes as a normal end
        // of the body; without this check a cut-off download would count as complete.
        if (got == 0 && m_expected >= 0 && m_received < uint64_t(m_expected)) {
            constexpr DWORD kConnectionReset = 12031; // ERROR_INTERNET_CONNECTION_RESET
            Throw(kConnectionReset);
        }
        return got;
    }

private:
    Request m_r;
    int m_status;
    int64_t m_expected = -1; // Content-Length, when the server gave one
    uint64_t m_received = 0;
};

} // namespace

std::unique_ptr<HttpResponse> Win32Platform::OpenUrl(const std::string& url, DWORD budgetMs) {
    if (budgetMs == 0)
        Throw(kErrorInternetTimeout);
    const std::string agent = AppName();
    Request r;
    r.session.Reset(
        InternetOpenA(agent.c_str(), INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    if (!r.session)
        ThrowLastError();
    struct OpenState {
        HINTERNET file = nullptr;
        ::DWORD error = 0;
    };
    auto state = std::make_shared<OpenState>();
    HINTERNET session = r.session.get();
    const bool inTime = Call::Run(
        budgetMs,
        [state, session, url] {
            // Addresses are 8-bit text as the servers gave it; the A call passes the bytes
            // unchanged.
            state->file =
                InternetOpenUrlA(session, url.c_str(), nullptr, 0, INTERNET_FLAG_TRANSFER_ASCII, 1);
            state->error = GetLastError();
        },
        [&r] { r.Abandon(); },
        [state] {
            if (state->file)
                InternetCloseHandle(state->file); // opened after the caller gave up
        });
    if (!inTime)
        Throw(kErrorInternetTimeout);
    if (!state->file)
        Throw(state->error);
    r.file.Reset(state->file);
    // Wine's WinINet opens an address whose server closed the connection without answering,
    // as if an empty page had come; a reply with no status line is no answer at all.
    ::DWORD status = 0, size = sizeof status;
    if (!HttpQueryInfoA(r.file.get(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status,
                        &size, nullptr) ||
        status == 0) {
        constexpr DWORD kInvalidResponse = 12152; // ERROR_HTTP_INVALID_SERVER_RESPONSE
        Throw(kInvalidResponse);
    }
    return std::make_unique<WinInetResponse>(std::move(r), int(status));
}

uint64_t Win32Platform::TickCount() {
    return GetTickCount64();
}

} // namespace dorvex
