// dorvex-service [--listen HOST:PORT]... [--content DIR] [--directory FILE] [--trust-proxy ADDR]...
//                [--threads N] [--max-per-client N] [--max-connections N] [--access-log FILE]
//                [--emit-nginx DIR]
#include <pthread.h>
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

unsigned Number(const std::string& option, const std::string& v, unsigned low, unsigned high) {
    size_t used = 0;
    unsigned long n = 0;
    try {
        n = std::stoul(v, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used != v.size() || v.empty() || n < low || n > high)
        throw std::invalid_argument(option + " wants " + std::to_string(low) + " to " +
                                    std::to_string(high) + ", not " + v);
    return unsigned(n);
}

} // namespace

int main(int argc, char** argv) {
    using namespace dorvex::service;
    Config cfg;
    cfg.contentDir = DORVEX_DEFAULT_CONTENT;
    Limits limits;
    std::vector<std::pair<std::string, int>> listens;
    std::string emitDir, accessLog;
    try {
        for (int i = 1; i < argc; ++i) {
            const std::string a = argv[i];
            auto value = [&]() -> std::string {
                if (i + 1 >= argc)
                    throw std::invalid_argument(a + " needs a value");
                return argv[++i];
            };
            if (a == "--listen") {
                const std::string v = value();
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
                cfg.directory = Directory::Load(value());
            } else if (a == "--threads") {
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
                if (!ParseAddress(v))
                    throw std::invalid_argument("--trust-proxy wants an address, not " + v);
                cfg.trustedProxies.push_back(v);
            } else {
                throw std::invalid_argument("unknown option " + a);
            }
        }
        if (limits.perClient > limits.total)
            throw std::invalid_argument("--max-per-client is above --max-connections");
    } catch (const std::exception& e) {
        std::cerr << "dorvex-service: " << e.what() << "\n";
        return 2;
    }
    if (listens.empty())
        listens = {{"127.0.0.1", 18080}, {"127.0.0.1", 18081}, {"127.0.0.1", 18082}};
    if (!emitDir.empty()) {
        try {
            EmitNginx(cfg, listens, emitDir);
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
    const unsigned total = ClampTotal(limits.total, openFiles, listens.size(), limits.threads);
    if (total < limits.total) {
        std::cerr << "dorvex-service: --max-connections " << limits.total << " lowered to " << total
                  << ": the open-file limit is " << openFiles << "\n";
        limits.total = total;
        limits.perClient = std::min(limits.perClient, total);
    }
    std::unique_ptr<AccessLog> log;
    std::unique_ptr<HttpServer> server;
    try {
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
        sigwait(&stop, &signal);
        if (signal != SIGHUP)
            break;
        log->Reopen();
        std::cerr << "dorvex-service: SIGHUP: "
                  << (accessLog.empty() ? "the access log is standard output, nothing to reopen"
                                        : "access log " + accessLog + " reopened")
                  << "\n";
    }
    std::cerr << "dorvex-service: stopping (" << (signal == SIGINT ? "SIGINT" : "SIGTERM")
              << "), finishing the answers in flight\n";
    server->Stop();
    log->Stop(1000);
    std::cerr << "dorvex-service: stopped\n";
    return 0;
}
