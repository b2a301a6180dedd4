// HTTP through libcurl's multi interface, so that every wait is a poll with a deadline: the
// caller's budget bounds the open and each read, whatever the server does.
#include "platform/posix/http_posix.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <curl/curl.h>
#include <optional>

#include "platform/framework.h"

namespace dorvex::posix {

namespace {

// WinINet's codes, so that callers see one set of numbers on every platform.
constexpr DWORD kNameNotResolved = 12007;
constexpr DWORD kCannotConnect = 12029;
constexpr DWORD kConnectionAborted = 12030;

// Failing to resolve either the host or the proxy reports kNameNotResolved. Every curl failure not
// listed here reports kConnectionAborted.
DWORD CodeFor(CURLcode c) {
    switch (c) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return kNameNotResolved;
    case CURLE_OPERATION_TIMEDOUT:
        return kErrorInternetTimeout;
    case CURLE_COULDNT_CONNECT:
        return kCannotConnect;
    default:
        return kConnectionAborted;
    }
}

// Thrown when a budget is zero on entry or runs out between polls. Open and Read let it reach the
// caller.
[[noreturn]] void TimedOut() {
    throw CInternetException(kErrorInternetTimeout, "The operation timed out");
}

// Made a function-local static in CurlOpenUrl, so the global init runs once before the first
// handle and the cleanup runs at program exit.
struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
    ~CurlGlobal() { curl_global_cleanup(); }
};

using Clock = std::chrono::steady_clock;

class CurlResponse : public HttpResponse {
public:
    CurlResponse(const std::string& url, const std::string& agent)
        : m_multi(curl_multi_init()), m_easy(curl_easy_init()),
          m_headers(curl_slist_append(nullptr, "Accept:")) {
        // A constructor that throws gets no destructor call, so Cleanup here frees whichever of
        // the three allocations succeeded.
        if (!m_multi || !m_easy || !m_headers) {
            Cleanup();
            throw CInternetException(kCannotConnect, "The HTTP client could not be started.");
        }
        // curl adds "Accept: */*" by itself; the requests carry nothing but host and agent.
        curl_easy_setopt(m_easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(m_easy, CURLOPT_USERAGENT, agent.c_str());
        curl_easy_setopt(m_easy, CURLOPT_HTTPHEADER, m_headers);
        // Redirects are followed inside curl, and both the first request and each redirect are
        // limited to http and https.
        curl_easy_setopt(m_easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(m_easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(m_easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(m_easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(m_easy, CURLOPT_WRITEFUNCTION, &OnBody);
        // Both callbacks receive this object's address as their user pointer, and curl keeps that
        // address; this is why copying is deleted below.
        curl_easy_setopt(m_easy, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(m_easy, CURLOPT_HEADERFUNCTION, &OnHeader);
        curl_easy_setopt(m_easy, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(m_easy, CURLOPT_ERRORBUFFER, m_errbuf);
        // Adding the handle sends nothing yet; the transfer only moves inside curl_multi_perform
        // in Pump.
        curl_multi_add_handle(m_multi, m_easy);
    }
    ~CurlResponse() override { Cleanup(); }
    CurlResponse(const CurlResponse&) = delete;
    CurlResponse& operator=(const CurlResponse&) = delete;

    // Runs the transfer until the final answer's headers are in, or it ends.
    void Open(DWORD budgetMs) {
        Pump(budgetMs, [this] { return m_opened; });
        if (!m_opened && m_error)
            throw *m_error; // no answer at all: the address could not be opened
        // m_status stays 0 when the answer was opened by body bytes or by a successful finish
        // rather than by a final header block, so curl's last response code is used instead.
        if (m_status == 0)
            curl_easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &m_status);
    }

    int Status() const override { return int(m_status); }

    size_t Read(char* buf, size_t n, DWORD budgetMs) override {
        // A zero budget times out at once, even when body bytes are already waiting.
        if (budgetMs == 0)
            TimedOut();
        if (m_pending.empty())
            Pump(budgetMs, [this] { return !m_pending.empty(); });
        // Still empty means the transfer has ended. A stored error is thrown only now, after every
        // byte received before it has been read; otherwise 0 marks the end of the body.
        if (m_pending.empty()) {
            if (m_error)
                throw *m_error;
            return 0;
        }
        // Hands out the front of the buffer: with 10 bytes pending and n = 4, 4 are copied and 6
        // stay for the next call.
        const size_t k = std::min(n, m_pending.size());
        std::memcpy(buf, m_pending.data(), k);
        m_pending.erase(0, k);
        return k;
    }

private:
    // Alternates curl_multi_perform and curl_multi_poll until done() holds, the transfer finishes,
    // or the deadline fixed at entry passes.
    template <typename Done> void Pump(DWORD budgetMs, Done done) {
        if (budgetMs == 0)
            TimedOut();
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(budgetMs);
        while (!done() && !m_finished) {
            int running = 0;
            curl_multi_perform(m_multi, &running);
            CollectResult();
            if (done() || m_finished)
                break;
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                TimedOut();
            // Each wait is capped at one second and at the time left, which also keeps the cast to
            // int in range for large DWORD budgets. With 250 ms left, the poll waits at most 250
            // ms, and if nothing completes, the next check throws.
            curl_multi_poll(m_multi, nullptr, 0, int(std::min<long long>(left.count(), 1000)),
                            nullptr);
        }
    }

    void CollectResult() {
        int queued = 0;
        while (CURLMsg* msg = curl_multi_info_read(m_multi, &queued)) {
            if (msg->msg != CURLMSG_DONE)
                continue;
            m_finished = true;
            // A successful finish counts as opened even if no callback set the flag.
            m_opened = m_opened || msg->data.result == CURLE_OK;
            if (msg->data.result != CURLE_OK) {
                std::string text = curl_easy_strerror(msg->data.result);
                if (m_errbuf[0])
                    text += std::string(": ") + m_errbuf;
                // The error is stored rather than thrown, so Open or Read decides when the caller
                // sees it.
                m_error.emplace(CodeFor(msg->data.result), text);
            }
        }
    }

    static size_t OnBody(char* data, size_t size, size_t nmemb, void* user) {
        auto* self = static_cast<CurlResponse*>(user);
        // Any body byte means an answer is open. Returning the full count tells curl that every
        // byte was taken.
        self->m_opened = true;
        self->m_pending.append(data, size * nmemb);
        return size * nmemb;
    }

    // Tells the final answer's headers from those of a redirect that curl follows.
    static size_t OnHeader(char* data, size_t size, size_t nmemb, void* user) {
        auto* self = static_cast<CurlResponse*>(user);
        const std::string_view line(data, size * nmemb);
        // Each status line starts a new header block, so a Location header from an earlier
        // redirect does not carry over.
        if (line.starts_with("HTTP/")) {
            self->m_redirecting = false;
        } else if (line.size() >= 9 && strncasecmp(line.data(), "location:", 9) == 0) {
            self->m_redirecting = true;
        } else if (line == "\r\n" || line == "\n") {
            // The blank line ends a block. A 100 Continue is skipped, and so is a 301 with
            // Location, because curl follows it. A 200, a 404, or a 304 without Location becomes
            // the final status.
            long code = 0;
            curl_easy_getinfo(self->m_easy, CURLINFO_RESPONSE_CODE, &code);
            const bool interim = code >= 100 && code < 200;
            const bool redirect = code >= 300 && code < 400 && self->m_redirecting;
            if (!interim && !redirect) {
                self->m_status = code;
                self->m_opened = true;
            }
        }
        return size * nmemb;
    }

    void Cleanup() {
        // The easy handle leaves the multi handle before either is cleaned up. Nulling the
        // pointers makes a second call do nothing.
        if (m_multi && m_easy)
            curl_multi_remove_handle(m_multi, m_easy);
        if (m_easy)
            curl_easy_cleanup(m_easy);
        if (m_multi)
            curl_multi_cleanup(m_multi);
        if (m_headers)
            curl_slist_free_all(m_headers);
        m_multi = nullptr;
        m_easy = nullptr;
        m_headers = nullptr;
    }

    CURLM* m_multi;
    CURL* m_easy;
    curl_slist* m_headers;
    char m_errbuf[CURL_ERROR_SIZE] = {};
    std::string m_pending; // body bytes that came and were not read yet
    long m_status = 0;
    bool m_opened = false, m_finished = false, m_redirecting = false;
    std::optional<CInternetException> m_error;
};

} // namespace

std::unique_ptr<HttpResponse> CurlOpenUrl(const std::string& url, const std::string& agent,
                                          DWORD budgetMs) {
    static CurlGlobal global;
    auto response = std::make_unique<CurlResponse>(url, agent);
    // If Open throws, the unique_ptr frees the response and its curl handles as the exception
    // leaves.
    response->Open(budgetMs);
    return response;
}

} // namespace dorvex::posix
