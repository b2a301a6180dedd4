// The libcurl client against a real HTTP server on 127.0.0.1.
#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <functional>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "net/http.h"
#include "platform/posix/platform_posix.h"

namespace dorvex {
namespace {

class Curl : public ::testing::Test {
protected:
    // Installs this platform for the test and clears it again in the destructor. Each route below
    // is one server behaviour that a test expects the client to turn into text or an error.
    Curl() : platform("/nonexistent") {
        Platform::Set(&platform);
        server.Get("/error", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            // The client strips the CRLFs from this body: the test expects "<html>missing</html>".
            // A 404 is still returned as the page's text and does not throw.
            res.set_content("<html>\r\nmissing\r\n</html>", "text/html");
        });
        server.Get("/moved", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("/final");
        });
        server.Get("/final", [](const httplib::Request&, httplib::Response& res) {
            // The trailing CRLF is dropped too, so the redirect test expects plain "final body".
            res.set_content("final body\r\n", "text/plain");
        });
        server.Get("/headers", [this](const httplib::Request& req, httplib::Response& res) {
            // Runs on the server thread. The test reads `seen` only after FetchUrlText has
            // returned, so the request has already been handled by then.
            seen = req.headers;
            res.set_content("ok", "text/plain");
        });
        // Promises 1000 bytes and sends 10, then closes the connection.
        server.Get("/cut", [](const httplib::Request&, httplib::Response& res) {
            // With a promised length of 1000, the connection closes 990 bytes short. The client
            // must report this as a network error, not as a short body.
            res.set_content_provider(1000, "application/octet-stream",
                                     [](size_t offset, size_t, httplib::DataSink& sink) {
                                         // The first call, at offset 0, writes the ten bytes.
                                         // Returning false ends the provider there, so any later
                                         // call sends nothing more.
                                         if (offset > 0)
                                             return false;
                                         sink.write("0123456789", 10);
                                         return false;
                                     });
        });
        // Picks a free loopback port. Url builds every request address from it.
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        // Waits until the server is listening, so a test's first request cannot reach the port
        // before the thread is ready.
        while (!server.is_running())
            std::this_thread::yield();
    }
    // Stop must come before join, because listen_after_bind only returns once the server is
    // stopped.
    ~Curl() override {
        server.stop();
        thread.join();
        Platform::Set(nullptr);
    }
    std::string Url(const std::string& path) {
        return "http://127.0.0.1:" + std::to_string(port) + path;
    }

    PosixPlatform platform;
    httplib::Server server;
    std::thread thread;
    int port = 0;
    httplib::Headers seen;
};

TEST_F(Curl, AnErrorPageIsReturnedAsText) {
    EXPECT_EQ(FetchUrlText(Url("/error")), "<html>missing</html>");
}

TEST_F(Curl, ARedirectIsFollowed) {
    EXPECT_EQ(FetchUrlText(Url("/moved")), "final body");
}

TEST_F(Curl, ABodyCutOffByTheServerIsANetworkError) {
    EXPECT_THROW(FetchUrlText(Url("/cut")), CInternetException);
}

TEST_F(Curl, ARefusedConnectionIsAnOpenFailure) {
    // A port that was just free: bound, never listened on, closed again.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    const int closed = ntohs(addr.sin_port);
    ::close(fd);
    try {
        // The second argument is the time budget in milliseconds, as the CurlBudget tests below
        // measure.
        platform.OpenUrl("http://127.0.0.1:" + std::to_string(closed) + "/", 5000);
        FAIL() << "opened";
    } catch (const CInternetException& e) {
        EXPECT_EQ(e.m_dwError, 12029u);
    }
}

// Besides Host and User-Agent, only the address and port entries are allowed; the server library
// puts those into the request's headers itself.
TEST_F(Curl, TheRequestCarriesTheAgentAndNoExtraHeaders) {
    FetchUrlText(Url("/headers"));
    EXPECT_EQ(seen.find("User-Agent")->second, "DorvexLauncher");
    for (const auto& [name, value] : seen)
        EXPECT_TRUE(name == "Host" || name == "User-Agent" || name == "REMOTE_ADDR" ||
                    name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT")
            << name << ": " << value;
}

// A server that misbehaves in time: one connection, read the request, then `act` until the
// client goes away or the test ends.
class SlowServer {
public:
    // Listens on an ephemeral loopback port. The thread accepts one connection and reads until the
    // blank line ending the request headers, or until recv fails or the peer closes. Then it hands
    // the socket to `act`.
    explicit SlowServer(std::function<void(int fd, const std::atomic<bool>& stop)> act) {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        ::listen(m_listener, 4);
        m_thread = std::thread([this, act] {
            const int c = ::accept(m_listener, nullptr, nullptr);
            if (c < 0)
                return;
            char buf[2048];
            std::string req;
            while (req.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::recv(c, buf, sizeof buf, 0);
                if (n <= 0)
                    break;
                req.append(buf, size_t(n));
            }
            act(c, m_stop);
            ::close(c);
        });
    }
    ~SlowServer() {
        // Setting m_stop makes Idle return within about 10 ms. Shutting down the listener makes an
        // accept that is still waiting return an error, so the thread ends at c < 0 and join does
        // not hang.
        m_stop = true;
        ::shutdown(m_listener, SHUT_RDWR);
        m_thread.join();
        ::close(m_listener);
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/"; }

private:
    int m_listener;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// MSG_NOSIGNAL keeps a send to a client that has gone away from raising SIGPIPE and ending the
// test process.
void SendText(int fd, const std::string& s) {
    ::send(fd, s.data(), s.size(), MSG_NOSIGNAL);
}
// Sleeps in small steps, so the server ends soon after the test.
void Idle(const std::atomic<bool>& stop, int ms) {
    // The count is ms/10 steps of 10 ms, with the division truncating. Idle(stop, 150) runs 15
    // steps; Idle(stop, 5000) runs 500, or fewer once stop is set.
    for (int i = 0; i < ms / 10 && !stop; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

using SteadyClock = std::chrono::steady_clock;
long long MsSince(SteadyClock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - t).count();
}

// The backend keeps to the budget it is handed, whatever the server does. The core's own bounds
// (15 s) are tested on the fake clock; here the budgets are short so the test stays quick.
TEST(CurlBudget, ASilentServerIsGivenUpAfterTheBudget) {
    PosixPlatform platform("/nonexistent");
    SlowServer server([](int, const std::atomic<bool>& stop) { Idle(stop, 5000); });
    const auto start = SteadyClock::now();
    try {
        platform.OpenUrl(server.Url(), 400);
        FAIL() << "opened";
    } catch (const CInternetException& e) {
        EXPECT_EQ(e.m_dwError, kErrorInternetTimeout);
    }
    // The budget is 400 ms. At least 350 ms shows the client really waited; under 1400 ms shows it
    // gave up near the budget rather than after the server's five seconds.
    EXPECT_GE(MsSince(start), 350);
    EXPECT_LT(MsSince(start), 1400);
}

TEST(CurlBudget, HeadersThenSilenceIsGivenUpWhileReading) {
    PosixPlatform platform("/nonexistent");
    SlowServer server([](int fd, const std::atomic<bool>& stop) {
        // The headers promise 10 bytes but only 5 are sent. The first Read returns those 5; the
        // second gets nothing within 400 ms and must throw a timeout.
        SendText(fd, "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n01234");
        Idle(stop, 5000);
    });
    auto response = platform.OpenUrl(server.Url(), 2000);
    EXPECT_EQ(response->Status(), 200);
    char buf[64];
    EXPECT_EQ(response->Read(buf, sizeof buf, 400), 5u);
    const auto start = SteadyClock::now();
    try {
        response->Read(buf, sizeof buf, 400);
        FAIL() << "read past the stall";
    } catch (const CInternetException& e) {
        EXPECT_EQ(e.m_dwError, kErrorInternetTimeout);
    }
    EXPECT_LT(MsSince(start), 1400);
}

TEST(CurlBudget, ATrickleDeliversEachByteWithinTheBudgetOfOneRead) {
    PosixPlatform platform("/nonexistent");
    // The bytes arrive 150 ms apart, about 750 ms in all. That is longer than one 400 ms read, but
    // no gap reaches it.
    SlowServer server([](int fd, const std::atomic<bool>& stop) {
        SendText(fd, "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n");
        for (char c : std::string("abcde")) {
            Idle(stop, 150);
            SendText(fd, std::string(1, c));
        }
        Idle(stop, 5000);
    });
    auto response = platform.OpenUrl(server.Url(), 2000);
    std::string body;
    char buf[64];
    // Each read waits at most 400 ms; the whole body takes longer than one budget, so a read
    // that waited for a full buffer would time out.
    while (size_t n = response->Read(buf, sizeof buf, 400))
        body.append(buf, n);
    // The loop ends when Read returns 0 once the 5 bytes of Content-Length have arrived, even
    // though the server keeps the connection open.
    EXPECT_EQ(body, "abcde");
}

TEST(CurlBudget, ASpentBudgetGivesUpAtOnce) {
    PosixPlatform platform("/nonexistent");
    SlowServer server([](int, const std::atomic<bool>& stop) { Idle(stop, 5000); });
    try {
        // With a budget of 0 nothing is left to spend, so OpenUrl must throw a timeout at once.
        platform.OpenUrl(server.Url(), 0);
        FAIL() << "opened";
    } catch (const CInternetException& e) {
        EXPECT_EQ(e.m_dwError, kErrorInternetTimeout);
    }
}

} // namespace
} // namespace dorvex
