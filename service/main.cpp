// dorvex-service: the options are in kUsage below (dorvex-service --help).
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>

#include "http_server.h"
#include "nginx_config.h"
#include "service.h"

namespace {

// Where an installed service finds its files when --content names no other folder.
constexpr const char* kDefaultContent = "/srv/dorvex";

constexpr const char* kUsage = R"(usage: dorvex-service [OPTION]...
Answers as the launcher's web server and business server (docs/service.md).

  --listen HOST:PORT      listen here (repeatable; IPv6 as [::1]:18080); default 127.0.0.1
                          on 18080, 18081 and 18082
  --content DIR           the folder DorvexManager.ini and LauncherLoader.exe are served from
                          (default /srv/dorvex); a missing folder is refused at start
  --directory FILE        the networks file; default: every address is a home user
  --trust-proxy NETWORK   a reverse proxy whose X-Forwarded-For is believed: an address or a
                          CIDR network, IPv4 or IPv6 (repeatable)
  --threads N             event threads per listening address (default: one per core)
  --max-per-client N      requests one client address may have coming in at once (default
                          64; 0: no cap); over it, that address's oldest one gets a 503
  --max-connections N     open connections in all, in this process (default 10000)
  --access-log FILE       append the access log here (default standard output); SIGHUP
                          reopens it
  --emit-nginx DIR        write an nginx configuration giving the same answers, and exit
  --check                 load the directory and the content folder, say what would be
                          served, and exit (0 if all is well)
  --help                  this text
)";

// Parses v as a whole unsigned decimal within [low, high]. For example, "8080x" stops stoul after
// 4 of 5 characters and is refused, and "70000" for a port is above 65535 and is refused; every
// refusal throws invalid_argument naming the option.
unsigned Number(const std::string& option, const std::string& v, unsigned low, unsigned high) {
    size_t used = 0;
    unsigned long n = 0;
    try {
        n = std::stoul(v, &used);
    } catch (const std::exception&) {
        // A non-number, or one too large for unsigned long, leaves used at 0 so that the test
        // below refuses it.
        used = 0;
    }
    // The empty test is needed because an empty value leaves used at 0, which equals its size of
    // 0.
    if (used != v.size() || v.empty() || n < low || n > high)
        throw std::invalid_argument(option + " wants " + std::to_string(low) + " to " +
                                    std::to_string(high) + ", not " + v);
    // n is at most high, itself an unsigned, so the cast keeps the value.
    return unsigned(n);
}

// What would be served: the files, the loader's version, the networks. 0 when every served
// file that is there can be read and every program has its version.
int Check(const dorvex::service::Config& cfg) {
    using namespace dorvex::service;
    // Stays 0 unless some served file is missing, unreadable or without a version; main returns it
    // as the exit status.
    int status = 0;
    std::cout << "content folder: " << cfg.contentDir << "\n";
    for (const char* name : kServedFiles) {
        const std::string path = cfg.contentDir + "/" + name;
        struct stat st {};
        if (stat(path.c_str(), &st) != 0) {
            std::cout << "  " << name << ": missing (answered 404)\n";
            status = 1;
            continue;
        }
        FILE* f = std::fopen(path.c_str(), "rb");
        // fopen alone is not enough: S_ISREG refuses anything but a regular file, such as a folder
        // of that name, even when fopen succeeded.
        if (!f || !S_ISREG(st.st_mode)) {
            std::cout << "  " << name << ": cannot be read\n";
            status = 1;
            // Opened but not a regular file: closed here because the continue skips the fclose
            // below.
            if (f)
                std::fclose(f);
            continue;
        }
        std::fclose(f);
        std::cout << "  " << name << ": " << st.st_size << " bytes";
        // Only names HasVersion admits get a version answer; one that yields no version makes the
        // check fail.
        if (HasVersion(name)) {
            const VersionResult v = VersionAnswer(cfg.contentDir, name);
            if (v.version) {
                std::cout << ", version " << *v.version;
            } else {
                std::cout << ", no version: " << v.problem;
                status = 1;
            }
        }
        std::cout << "\n";
    }
    std::cout << "directory: " << cfg.directory.Networks().size() << " networks\n"
              << "trusted proxies: " << cfg.trustedProxies.size() << " networks\n"
              << (status == 0 ? "ok\n" : "not ready\n");
    return status;
}

} // namespace

int main(int argc, char** argv) {
    using namespace dorvex::service;
    // The defaults before any option; listens stays empty unless --listen is given, and is filled
    // with the three loopback ports further down.
    Config cfg;
    cfg.contentDir = kDefaultContent;
    Limits limits;
    std::vector<std::pair<std::string, int>> listens;
    std::string emitDir, accessLog;
    bool check = false;
    try {
        for (int i = 1; i < argc; ++i) {
            const std::string a = argv[i];
            // Takes the option's value by advancing i past it, so the loop does not read it again
            // as an option; an option given last throws.
            auto value = [&]() -> std::string {
                if (i + 1 >= argc)
                    throw std::invalid_argument(a + " needs a value");
                return argv[++i];
            };
            // Answered before the content folder is tested, so --help works on a machine without
            // one.
            if (a == "--help" || a == "-h") {
                std::cout << kUsage;
                return 0;
            } else if (a == "--check") {
                check = true;
            } else if (a == "--listen") {
                const std::string v = value();
                // The last colon separates the port, so "[::1]:18080" splits into "[::1]" and
                // "18080", and the brackets are removed below to leave "::1".
                const size_t colon = v.rfind(':');
                if (colon == std::string::npos)
                    throw std::invalid_argument("--listen wants HOST:PORT");
                std::string host = v.substr(0, colon);
                if (host.size() > 1 && host.front() == '[' && host.back() == ']')
                    host = host.substr(1, host.size() - 2);
                listens.emplace_back(host, int(Number(a, v.substr(colon + 1), 0, 65535)));
            } else if (a == "--content") {
                cfg.contentDir = value();
            } else if (a == "--directory") {
                // An exception from the loading is caught below like any bad option, with status
                // 2.
                cfg.directory = Directory::Load(value());
            } else if (a == "--threads") {
                // 0 (one thread per core) is reachable only as the default: the option itself
                // wants 1 to 256.
                limits.threads = Number(a, value(), 1, 256);
            } else if (a == "--max-per-client") {
                limits.perClient = Number(a, value(), 0, 1000000);
            } else if (a == "--max-connections") {
                limits.total = Number(a, value(), 1, 1000000);
            } else if (a == "--access-log") {
                accessLog = value();
            } else if (a == "--emit-nginx") {
                emitDir = value();
            } else if (a == "--trust-proxy") {
                const std::string v = value();
                const auto network = Cidr::Parse(v);
                if (!network)
                    throw std::invalid_argument(
                        "--trust-proxy wants an address or a network (10.0.0.0/8), not " + v);
                cfg.trustedProxies.push_back(*network);
            } else {
                throw std::invalid_argument("unknown option " + a);
            }
        }
        // Checked once every option is read, so the order of the two options does not matter;
        // perClient 0 (no cap) always passes.
        if (limits.perClient > limits.total)
            throw std::invalid_argument("--max-per-client is above --max-connections");
    } catch (const std::exception& e) {
        // Status 2 is for a bad command line, set apart from status 1 for a folder, listener or
        // file that fails later.
        std::cerr << "dorvex-service: " << e.what() << "\n";
        return 2;
    }
    // A folder that is not there would serve nothing and answer every version empty: refused
    // here rather than found out by the launchers.
    struct stat content {};
    // Tested after parsing so that --content has taken effect; --check and --emit-nginx are
    // refused here too.
    if (stat(cfg.contentDir.c_str(), &content) != 0 || !S_ISDIR(content.st_mode)) {
        std::cerr << "dorvex-service: the content folder " << cfg.contentDir
                  << " is not there (give it with --content DIR)\n";
        return 1;
    }
    // Runs before the default listens are filled in and before any signal setup, since it only
    // reads and prints.
    if (check)
        return Check(cfg);
    if (listens.empty())
        listens = {{"127.0.0.1", 18080}, {"127.0.0.1", 18081}, {"127.0.0.1", 18082}};
    if (!emitDir.empty()) {
        try {
            // The --max-connections given, before the descriptor clamp below, goes into the nginx
            // configuration; that clamp concerns this process's own open-file limit.
            EmitNginx(cfg, listens, emitDir, limits.total);
        } catch (const std::exception& e) {
            std::cerr << "dorvex-service: " << e.what() << "\n";
            return 1;
        }
        std::cerr << "dorvex-service: nginx configuration written to " << emitDir << "\n";
        return 0;
    }

    // The stop signals are taken by this thread alone, in sigwait below: blocked before any
    // server thread starts, so every thread inherits the block.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGHUP); // reopens the access log; never ends the service
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    std::signal(SIGPIPE, SIG_IGN); // a client gone mid-answer is the library's to handle

    // Each connection is a descriptor: the total cap must fit in what this process may open.
    const uint64_t openFiles = RaiseDescriptorLimit();
    // The clamp is done after the limit is raised, so it uses the highest limit this process can
    // have.
    const unsigned total = ClampTotal(limits.total, openFiles, listens.size(), limits.threads);
    if (total < limits.total) {
        std::cerr << "dorvex-service: --max-connections " << limits.total << " lowered to " << total
                  << ": the open-file limit is " << openFiles << "\n";
        limits.total = total;
        // Keeps perClient at or below total, as the test after parsing required; a perClient of 0
        // (no cap) stays 0.
        limits.perClient = std::min(limits.perClient, total);
    }
    std::unique_ptr<AccessLog> log;
    // Declared after log, so server is destroyed first and never outlives the AccessLog whose raw
    // pointer it holds.
    std::unique_ptr<HttpServer> server;
    try {
        // The log is made before the server, which writes to it from the moment it listens.
        log = std::make_unique<AccessLog>(accessLog);
        server = std::make_unique<HttpServer>(cfg, limits, listens, log.get());
        for (size_t i = 0; i < listens.size(); ++i)
            std::cerr << "dorvex-service: listening on " << listens[i].first << ":"
                      << server->Port(i) << "\n";
    } catch (const std::exception& e) {
        std::cerr << "dorvex-service: " << e.what() << "\n";
        return 1;
    }
    int signal = 0;
    for (;;) {
        // Only this thread receives the blocked signals, here; SIGHUP loops back to wait again,
        // and SIGINT or SIGTERM ends the loop.
        sigwait(&stop, &signal);
        if (signal != SIGHUP)
            break;
        log->Reopen();
        std::cerr << "dorvex-service: SIGHUP: "
                  << (accessLog.empty() ? "the access log is standard output, nothing to reopen"
                                        : "access log " + accessLog + " reopened")
                  << "\n";
    }
    // Only SIGINT or SIGTERM can leave the loop above, so the message has just these two names.
    std::cerr << "dorvex-service: stopping (" << (signal == SIGINT ? "SIGINT" : "SIGTERM")
              << "), finishing the answers in flight\n";
    // The server stops first, so the lines for the last answers are queued before the log gets its
    // 1000 ms to write them out.
    server->Stop();
    log->Stop(1000);
    std::cerr << "dorvex-service: stopped\n";
    return 0;
}
