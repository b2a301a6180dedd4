// dorvex-service: answers by the client's address, the version answer, the directory refusals.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

#include "directory.h"
#include "http_server.h"
#include "service.h"

namespace dorvex::service {
namespace {

// Each line is a network, a kind and that kind's values: a pcroom takes a key and three numbers,
// and a business takes a position and a skin; `#` starts a comment.
const char* kDirectory = R"(# networks of the test
10.0.0.0/8        home
10.1.0.0/16       pcroom PCROOM-00042 100 200 1
10.1.2.0/24       business 9 2
2001:db8::/32     business 5 1
2001:db8:1::/48   pcroom PCROOM-V6-0001 7 8 0
)";

TEST(Directory, TheMostSpecificNetworkWins) {
    const Directory d = Directory::Parse(kDirectory, "test");
    EXPECT_EQ(d.Find("10.9.9.9").kind, Kind::Home);
    EXPECT_EQ(d.Find("10.1.9.9").kind, Kind::PcRoom);
    EXPECT_EQ(d.Find("10.1.9.9").key, "PCROOM-00042");
    EXPECT_EQ(d.Find("10.1.2.3").kind, Kind::Business);
    EXPECT_EQ(d.Find("10.1.2.3").position, 9);
    EXPECT_EQ(d.Find("2001:db8:5::1").kind, Kind::Business);
    EXPECT_EQ(d.Find("2001:db8:1::1").kind, Kind::PcRoom);
    // An address outside every network, or text that is no address, falls back to the home kind
    // instead of failing.
    EXPECT_EQ(d.Find("192.0.2.1").kind, Kind::Home) << "outside every network";
    EXPECT_EQ(d.Find("not an address").kind, Kind::Home);
}

TEST(Directory, BadFilesAreRefusedWithLineAndReason) {
    // Only the start of some messages is given, since the check looks for each expected text
    // anywhere inside what() and takes the rest as free.
    const std::pair<const char*, const char*> cases[] = {
        {"10.0.0.0/8 home\nbanana home\n", "test:2: 'banana' is no IPv4 or IPv6 address"},
        {"10.0.0.0/33 home\n", "test:1: the prefix length must be a number from 0 to 32"},
        {"10.0.0.0/8\n", "test:1: the kind of customer is missing"},
        {"10.0.0.0/8 castle\n", "test:1: unknown kind 'castle'"},
        {"10.0.0.0/8 pcroom SHORT 1 2 1\n", "test:1: a PC-room key needs 11 characters or more"},
        {"10.0.0.0/8 pcroom BAD/KEY/0001 1 2 1\n", "test:1: a PC-room key may hold"},
        {"10.0.0.0/8 business 10 1\n", "test:1: the position code must be"},
        {"10.0.0.0/8 business 9 3\n", "test:1: the skin (1 for A, 2 for B)"},
        {"10.0.0.0/8 home\n10.0.0.0/8 home\n", "test:2: the network 10.0.0.0/8 is listed twice"},
        {"10.0.0.0/8 home extra\n", "test:1: a home network takes no values"},
    };
    // A file that parses is a failure; any DirectoryError must carry the file name given to Parse,
    // the line number and the reason.
    for (const auto& [file, message] : cases) {
        try {
            Directory::Parse(file, "test");
            ADD_FAILURE() << "accepted: " << file;
        } catch (const DirectoryError& e) {
            EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
        }
    }
}

// A server on an ephemeral loopback port, built from a Config the tests may still change
// afterwards: the tests rely on later changes to cfg reaching the server's answers.
class Service : public ::testing::Test {
protected:
    Service() {
        cfg.directory = Directory::Parse(kDirectory, "test");
        cfg.trustedProxies = {*Cidr::Parse("127.0.0.1")};
        // No content folder by default, so every file lookup in the plain fixture finds nothing.
        cfg.contentDir = "/nonexistent";
        // Reports may come from server threads, so they are collected under a mutex and read back
        // through Problems().
        cfg.problem = [this](const std::string& p) {
            std::lock_guard lock(problemsMu);
            problems.push_back(p);
        };
        // Port 0 lets the system pick a free port, which Port() then reports for the clients
        // below.
        server = std::make_unique<HttpServer>(cfg, Limits{}, "127.0.0.1", 0);
        port = server->Port();
    }
    // One request on a new connection; a transport failure turns into the text "<no answer>", so
    // it can never pass for an empty body.
    std::string Get(const std::string& path, const std::string& forwardedFor = "") {
        httplib::Client c("127.0.0.1", port);
        httplib::Headers h;
        if (!forwardedFor.empty())
            h.emplace("X-Forwarded-For", forwardedFor);
        auto r = c.Get(path.c_str(), h);
        return r ? r->body : "<no answer>";
    }
    // The whole answer to `request` sent as it is, up to the server's close or 5 s.
    std::string Raw(const std::string& request) {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        timeval five{5, 0};
        // The five-second receive timeout bounds the loop below when the server keeps the
        // connection open.
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &five, sizeof five);
        std::string out;
        if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            send(fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size())) {
            char buf[4096];
            // Reading stops at the server's close (recv returns 0), or at an error or the timeout
            // (-1).
            for (ssize_t n; (n = recv(fd, buf, sizeof buf, 0)) > 0;)
                out.append(buf, size_t(n));
        }
        close(fd);
        return out.empty() ? "<no answer>" : out;
    }
    // With no CRLF at all, find gives npos and the whole answer comes back.
    static std::string StatusLine(const std::string& answer) {
        return answer.substr(0, answer.find("\r\n"));
    }
    std::vector<std::string> Problems() {
        std::lock_guard lock(problemsMu);
        return problems;
    }
    // cfg is declared before server, so it is destroyed after it.
    Config cfg;
    std::unique_ptr<HttpServer> server;
    int port = 0;
    std::mutex problemsMu;
    std::vector<std::string> problems;
};

TEST_F(Service, AnswersByTheForwardedAddressOfATrustedProxy) {
    EXPECT_EQ(Get("/version/pos.php"), "0") << "loopback itself is nobody special";
    EXPECT_EQ(Get("/version/pos.php", "10.1.9.9"), "PCROOM-00042");
    EXPECT_EQ(Get("/desktop/pcroom/PCROOM-00042", "10.1.9.9"), "100,200,1");
    EXPECT_EQ(Get("/desktop/pcroom/OTHER-ROOM-1", "10.1.9.9"), "unknown PC room");
    EXPECT_EQ(Get("/version/pos.php", "10.1.2.3"), "1");
    // pos2.php answers a business as position|skin and gives an empty body to home customers.
    EXPECT_EQ(Get("/version/pos2.php", "10.1.2.3"), "9|2");
    EXPECT_EQ(Get("/version/pos2.php", "10.9.9.9"), "");
    EXPECT_EQ(Get("/version/pos2.php", "2001:db8:5::1"), "5|1");
    // The nearest untrusted hop is the client; what a client put before it is not believed.
    EXPECT_EQ(Get("/version/pos.php", "10.1.2.3, 10.1.9.9"), "PCROOM-00042");
    // A header that holds no address is not followed; the trusted peer itself stays the client.
    EXPECT_EQ(Get("/version/pos.php", "garbage"), "0");
}

TEST_F(Service, AnUntrustedPeerCannotChooseItsAddress) {
    // With loopback no longer trusted, the header is ignored and the peer's own address, a home
    // one, decides.
    cfg.trustedProxies = {*Cidr::Parse("192.0.2.77")};
    EXPECT_EQ(Get("/version/pos.php", "10.1.2.3"), "0");
}

// HAProxy's `forwardfor` adds a line of its own after the one the client sent: the client's
// own line is no address to believe.
TEST_F(Service, EveryForwardedForLineIsReadInOrder) {
    httplib::Client c("127.0.0.1", port);
    const httplib::Headers h = {{"X-Forwarded-For", "10.1.9.9"}, {"X-Forwarded-For", "10.1.2.3"}};
    auto r = c.Get("/version/pos.php", h);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body, "1") << "the business customer the proxy saw, not the PC room it named";
}

TEST_F(Service, TrustedProxiesAreNetworks) {
    cfg.trustedProxies = {*Cidr::Parse("127.0.0.0/8")};
    EXPECT_EQ(Get("/version/pos.php", "10.1.9.9"), "PCROOM-00042");
    cfg.trustedProxies = {*Cidr::Parse("127.0.0.0/32")};
    EXPECT_EQ(Get("/version/pos.php", "10.1.9.9"), "0");
}

// Answers repeat, and a serving thread gives a short answer it made lately again: forty PC
// rooms asked in turn, twice over, on kept-alive connections, more than it keeps at once.
TEST_F(Service, ManyRepeatedAnswersEachReachTheirOwnClient) {
    // Room n gets 10.2.n.0/24, key ROOM-KEY-(1000+n), position n, and 7 and 1 as its other values;
    // room 3 answers "3,7,1" on the desktop path.
    std::string text;
    for (int room = 0; room < 40; ++room)
        text += "10.2." + std::to_string(room) + ".0/24 pcroom ROOM-KEY-" +
                std::to_string(1000 + room) + " " + std::to_string(room) + " 7 1\n";
    cfg.directory = Directory::Parse(text, "rooms");
    httplib::Client c("127.0.0.1", port);
    // One kept-alive connection carries all 160 requests, so answers a thread repeats from earlier
    // must still match the client asking.
    c.set_keep_alive(true);
    for (int pass = 0; pass < 2; ++pass) {
        for (int room = 0; room < 40; ++room) {
            const std::string client = "10.2." + std::to_string(room) + ".9";
            const std::string key = "ROOM-KEY-" + std::to_string(1000 + room);
            auto r = c.Get("/version/pos.php", {{"X-Forwarded-For", client}});
            ASSERT_TRUE(r);
            EXPECT_EQ(r->body, key) << client;
            EXPECT_EQ(r->get_header_value("Cache-Control"), "no-store");
            r = c.Get(("/desktop/pcroom/" + key).c_str(), {{"X-Forwarded-For", client}});
            ASSERT_TRUE(r);
            EXPECT_EQ(r->body, std::to_string(room) + ",7,1") << client;
        }
    }
    // After the loop, a plain request must not see any room's leftover answer.
    EXPECT_EQ(Get("/version/pos.php"), "0");
}

// Reading right to left through every X-Forwarded-For line, trusted addresses are skipped and the
// first untrusted one is the client; an empty line, or a place that is no address, stops the walk
// at the last trusted hop reached.
TEST(ServiceClientAddress, TheRightmostAddressNoTrustedProxyAdded) {
    const std::vector<Cidr> trusted = {*Cidr::Parse("192.0.2.0/24"), *Cidr::Parse("2001:db8::/32")};
    auto xff = [](std::initializer_list<const char*> lines) {
        // The header name is given in lower case, so ClientAddress must match it regardless of
        // case.
        std::vector<Header> h = {{"Host", "x"}};
        for (const char* l : lines)
            h.emplace_back("x-forwarded-for", l);
        return h;
    };
    struct Case {
        const char* peer;
        std::vector<Header> headers;
        const char* client;
    } cases[] = {
        {"198.51.100.1", xff({"10.0.0.1"}), "198.51.100.1"},          // untrusted peer
        {"192.0.2.1", xff({}), "192.0.2.1"},                          // no header
        {"192.0.2.1", xff({"10.0.0.1"}), "10.0.0.1"},                 // one hop
        {"192.0.2.1", xff({"10.0.0.2, 10.0.0.1"}), "10.0.0.1"},       // the nearest untrusted
        {"192.0.2.1", xff({"10.0.0.2", "10.0.0.1"}), "10.0.0.1"},     // over two lines
        {"192.0.2.1", xff({"10.0.0.1", "192.0.2.9"}), "10.0.0.1"},    // through two proxies
        {"192.0.2.1", xff({"10.0.0.1, 192.0.2.9", ""}), "192.0.2.1"}, // an empty line: broken
        {"192.0.2.1", xff({"10.0.0.1,,  2001:db8::7"}), "10.0.0.1"},  // empty places, IPv6 proxy
        {"2001:db8::1", xff({"10.0.0.1"}), "10.0.0.1"},               // an IPv6 proxy
        {"192.0.2.1", xff({"10.0.0.1, garbage"}), "192.0.2.1"},       // broken: the peer
        {"192.0.2.1", xff({"10.0.0.1, garbage, 192.0.2.9"}), "192.0.2.9"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClientAddress(c.peer, c.headers, trusted), c.client)
            << c.peer << " " << (c.headers.size() > 1 ? c.headers.back().second : "");
}

TEST(ServiceTrustedNetworks, NetworksOfEitherFamily) {
    EXPECT_TRUE(Cidr::Parse("10.0.0.0/8")->Contains("10.200.1.1"));
    EXPECT_FALSE(Cidr::Parse("10.0.0.0/8")->Contains("11.0.0.1"));
    // A bare address parses as a network of that single address.
    EXPECT_TRUE(Cidr::Parse("10.0.0.7")->Contains("10.0.0.7"));
    EXPECT_FALSE(Cidr::Parse("10.0.0.7")->Contains("10.0.0.8"));
    EXPECT_TRUE(Cidr::Parse("2001:db8::/32")->Contains("2001:db8:ffff::1"));
    EXPECT_FALSE(Cidr::Parse("2001:db8::/32")->Contains("2001:db9::1"));
    EXPECT_FALSE(Cidr::Parse("10.0.0.0/8")->Contains("2001:db8::1"));
    EXPECT_EQ(Cidr::Parse("10.1.2.3/16")->Text(), "10.1.0.0/16");
    EXPECT_EQ(Cidr::Parse("2001:db8::1/32")->Text(), "2001:db8::/32");
    // Parse must refuse each of these, including an empty string and a prefix past the family's
    // width (32 or 128).
    for (const char* bad : {"10.0.0.0/33", "::/129", "10.0.0.0/", "10.0.0.0/x", "banana", ""})
        EXPECT_FALSE(Cidr::Parse(bad)) << bad;
}

TEST_F(Service, RequestsRealClientsSend) {
    httplib::Client c("127.0.0.1", port);
    // A 2300-byte cookie, 200 headers and a request line of about 2700 bytes must all fit within
    // the default Limits.
    auto cookie = c.Get("/version/pos.php", {{"Cookie", std::string(2300, 'c')}});
    ASSERT_TRUE(cookie) << "a 2.3 KB cookie";
    EXPECT_EQ(cookie->status, 200);
    httplib::Headers many;
    for (int i = 0; i < 200; ++i)
        many.emplace("X-Header-" + std::to_string(i), "value");
    auto headers = c.Get("/version/pos.php", many);
    ASSERT_TRUE(headers) << "200 small headers";
    EXPECT_EQ(headers->status, 200);
    std::string query = "/version/pos.php?";
    for (int i = 0; i < 300; ++i)
        query += "a" + std::to_string(i) + "=1&";
    EXPECT_EQ(StatusLine(Raw("GET " + query + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")),
              "HTTP/1.1 200 OK")
        << "300 query arguments";
}

// Absolute form, doubled slashes and dot segments reach the same handler; only a path that climbs
// above the root gets 400.
TEST_F(Service, TargetsAreNormalizedAsNginxDoes) {
    const std::pair<const char*, const char*> cases[] = {
        {"http://x/version/pos.php", "HTTP/1.1 200 OK"}, // absolute form
        {"//version//pos.php", "HTTP/1.1 200 OK"},
        {"/version/./pos.php", "HTTP/1.1 200 OK"},
        {"/cab/../version/pos.php", "HTTP/1.1 200 OK"},
        {"/../version/pos.php", "HTTP/1.1 400 Bad Request"},
    };
    for (const auto& [target, status] : cases)
        EXPECT_EQ(StatusLine(Raw(std::string("GET ") + target +
                                 " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")),
                  status)
            << target;
}

TEST(ServiceNormalPath, DotSegmentsAndEmptySegments) {
    // Expected results: empty segments collapse, a final "." or ".." keeps the trailing slash, and
    // the scheme and host are dropped without regard to case; nullptr marks a path refused for
    // going above "/".
    const std::pair<const char*, const char*> cases[] = {
        {"/", "/"},
        {"//", "/"},
        {"/a//b", "/a/b"},
        {"/a/./b", "/a/b"},
        {"/a/b/..", "/a/"},
        {"/a/b/../", "/a/"},
        {"/a/.", "/a/"},
        {"/a/", "/a/"},
        {"HTTP://Host:80/a", "/a"},
        {"http://host", "/"},
        {"/a/../../b", nullptr},
        {"/..", nullptr},
    };
    // A refused path must come back empty; the text "<refused>" only makes a wrong result
    // readable.
    for (const auto& [in, out] : cases) {
        const auto got = NormalPath(in);
        if (out)
            EXPECT_EQ(got.value_or("<refused>"), out) << in;
        else
            EXPECT_FALSE(got) << in;
    }
}

// A request two servers in a row could read differently is refused whole, and its connection
// closed: what follows it is never taken for another request.
TEST_F(Service, DoubtfulFramingIsRefused) {
    // In turn: HTTP/1.1 with no Host, two Host lines, two different Content-Length values, and
    // Content-Length with Transfer-Encoding.
    const char* cases[] = {
        "GET /version/pos.php HTTP/1.1\r\n\r\n",
        "GET /version/pos.php HTTP/1.1\r\nHost: x\r\nHost: y\r\n\r\n",
        "GET /version/pos.php HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n"
        "Content-Length: 5\r\n\r\nhello",
        "GET /version/pos.php HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n"
        "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
    };
    for (const char* request : cases) {
        const std::string answer = Raw(request);
        EXPECT_EQ(StatusLine(answer), "HTTP/1.1 400 Bad Request") << request;
        // The answer must also say Connection: close, since the rest of the bytes on that
        // connection can no longer be trusted.
        EXPECT_NE(answer.find("Connection: close"), std::string::npos) << request;
    }
    EXPECT_EQ(StatusLine(Raw("GET /version/pos.php HTTP/1.0\r\n\r\n")), "HTTP/1.1 200 OK")
        << "HTTP/1.0 needs no Host";
}

// The same server, now serving a folder of its own, filled with a copy of the PE file named by
// DORVEX_TEST_PE.
class ServiceFiles : public Service {
protected:
    ServiceFiles() {
        // The process id and the test's name keep runs from sharing a folder, and remove_all first
        // clears whatever an earlier run left behind.
        dir = std::filesystem::temp_directory_path() /
              ("dorvex-served-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        // Set after the server is built, like the other changes to cfg the tests make.
        cfg.contentDir = dir.string();
        std::ifstream in(DORVEX_TEST_PE, std::ios::binary);
        loader.assign(std::istreambuf_iterator<char>(in), {});
    }
    ~ServiceFiles() override { std::filesystem::remove_all(dir); }
    // Both access and modification times are set to `mtime`, so a rewrite of the same size still
    // shows as another file.
    void Put(const std::string& name, const std::string& bytes, int64_t mtime) {
        const std::string path = (dir / name).string();
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        const timespec times[2] = {{mtime, 0}, {mtime, 0}};
        utimensat(AT_FDCWD, path.c_str(), times, 0);
    }
    // The loader with its file version's first part changed.
    std::string LoaderOfVersion(uint16_t major) {
        std::string l = loader;
        const char signature[] = {'\xBD', '\x04', '\xEF', '\xFE'};
        const size_t at = l.find(std::string(signature, 4));
        EXPECT_NE(at, std::string::npos);
        std::memcpy(&l[at + 10], &major, 2); // dwFileVersionMS's high word
        return l;
    }
    std::filesystem::path dir;
    std::string loader;
};

// The body must equal the file byte for byte and carry no-store, like the version answers.
TEST_F(ServiceFiles, FilesAreServedWhole) {
    Put("LauncherLoader.exe", loader, 1000);
    httplib::Client c("127.0.0.1", port);
    auto r = c.Get("/cab/LauncherLoader.exe");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->body, loader);
    EXPECT_EQ(r->get_header_value("Cache-Control"), "no-store");
}

TEST_F(ServiceFiles, TheVersionFollowsTheFileAsItChanges) {
    Put("LauncherLoader.exe", LoaderOfVersion(7), 1000);
    // Only the first two characters are checked: the other parts come from the test file.
    EXPECT_EQ(Get("/version/?app_name=LauncherLoader.exe").substr(0, 2), "7.");
    // The same size, another time: a new loader, read again.
    Put("LauncherLoader.exe", LoaderOfVersion(8), 2000);
    EXPECT_EQ(Get("/version/?app_name=LauncherLoader.exe").substr(0, 2), "8.");
    // Half copied in: no answer until it is whole, then the new version.
    Put("LauncherLoader.exe", LoaderOfVersion(9).substr(0, 100), 3000);
    // The 100-byte copy is no complete program, so the answer must be 503 rather than an old or
    // empty version.
    httplib::Client c("127.0.0.1", port);
    auto half = c.Get("/version/?app_name=LauncherLoader.exe");
    ASSERT_TRUE(half);
    EXPECT_EQ(half->status, 503);
    Put("LauncherLoader.exe", LoaderOfVersion(9), 4000);
    EXPECT_EQ(Get("/version/?app_name=LauncherLoader.exe").substr(0, 2), "9.");
}

// An empty version would send every launcher for a loader it then cannot download.
TEST_F(ServiceFiles, AFileThatCannotBeReadIsNoAnswer) {
    // A folder where the loader should be: there, and no file to read (as one without the
    // right to read it, whoever runs the test).
    std::filesystem::create_directory(dir / "LauncherLoader.exe");
    // A loader that exists but cannot be read gets 503 with a five-second Retry-After on both the
    // version path and the download path.
    httplib::Client c("127.0.0.1", port);
    for (const char* path : {"/version/?app_name=LauncherLoader.exe", "/cab/LauncherLoader.exe"}) {
        auto r = c.Get(path);
        ASSERT_TRUE(r) << path;
        EXPECT_EQ(r->status, 503) << path;
        EXPECT_EQ(r->get_header_value("Retry-After"), "5") << path;
    }
    // At least one problem must have been reported, and the first must name the file.
    const auto logged = Problems();
    ASSERT_FALSE(logged.empty());
    EXPECT_NE(logged[0].find("LauncherLoader.exe"), std::string::npos) << logged[0];
    // A file that is not there is no fault of the moment: nothing to offer.
    std::filesystem::remove(dir / "LauncherLoader.exe");
    // Once the folder is gone, the file simply does not exist: 200 with an empty version, not 503.
    auto gone = c.Get("/version/?app_name=LauncherLoader.exe");
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->status, 200);
    EXPECT_EQ(gone->body, "");
}

TEST_F(Service, UnknownFilesAnswerAnEmptyVersion) {
    EXPECT_EQ(Get("/version/?app_name=LauncherLoader.exe"), "");
    // A traversal name in app_name gets the same empty answer as a missing file.
    EXPECT_EQ(Get("/version/?app_name=../../etc/passwd"), "");
    EXPECT_NE(Get("/cab/passwd").find("No such file"), std::string::npos);
}

// POST gets 405 with Allow listing the two methods; HEAD gets a 200 status with no body.
TEST_F(Service, OnlyGetAndHeadAreAnswered) {
    httplib::Client c("127.0.0.1", port);
    auto post = c.Post("/version/pos.php", "x", "text/plain");
    ASSERT_TRUE(post);
    EXPECT_EQ(post->status, 405);
    EXPECT_EQ(post->get_header_value("Allow"), "GET, HEAD");
    auto head = c.Head("/version/pos.php");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
    EXPECT_EQ(head->body, "");
}

TEST_F(Service, EveryOtherNameUnderTheFilesFolderIsNotFound) {
    // A new client for each path, and each one must get 404 with the "No such file" text.
    for (const char* path : {"/cab/", "/cab/a-b.exe", "/cab/x/DorvexManager.ini", "/nowhere"}) {
        httplib::Client c("127.0.0.1", port);
        auto r = c.Get(path);
        ASSERT_TRUE(r) << path;
        EXPECT_EQ(r->status, 404) << path;
        EXPECT_NE(r->body.find("No such file"), std::string::npos) << path;
    }
}

} // namespace
} // namespace dorvex::service
