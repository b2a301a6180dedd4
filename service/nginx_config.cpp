#include "nginx_config.h"

#include <arpa/inet.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "net/servers.h"
#include "request_limits.h"

namespace dorvex::service {

namespace {

namespace fs = std::filesystem;

// A double-quoted nginx string. NB: nginx puts variables into the text of `return`, and has
// no escape for '$': a text with one cannot be said this way, so it is refused.
std::string Quote(const std::string& s) {
    std::string q = "\"";
    for (char c : s) {
        if (c == '$')
            throw std::runtime_error("nginx cannot return a text holding '$'");
        if (c == '"' || c == '\\')
            q += '\\';
        if (c == '\n')
            q += "\\n";
        else
            q += c;
    }
    return q + "\"";
}

bool CoversMappedIpv4(const Network& n) {
    static const std::array<uint8_t, 16> kMapped{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    for (int bit = 0; bit < std::min(n.prefix, 96); ++bit) {
        const int byte = bit / 8, mask = 0x80 >> (bit % 8);
        if ((n.addr[byte] & mask) != (kMapped[byte] & mask))
            return false;
    }
    return true;
}

std::string Masked(const std::array<uint8_t, 16>& address, int prefix) {
    const std::array<uint8_t, 16> a = Directory::Masked(address, prefix);
    char text[INET6_ADDRSTRLEN];
    inet_ntop(AF_INET6, a.data(), text, sizeof text);
    return std::string(text) + "/" + std::to_string(prefix);
}

std::string MaskedV4(const std::array<uint8_t, 16>& a, int prefix) {
    uint8_t b[4] = {a[12], a[13], a[14], a[15]};
    for (int bit = prefix; bit < 32; ++bit)
        b[bit / 8] &= uint8_t(~(0x80 >> (bit % 8)));
    return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." +
           std::to_string(b[3]) + "/" + std::to_string(prefix);
}

// nginx keeps IPv4 and IPv6 networks apart and looks an IPv4 client up among the IPv4 ones
// only, where the service puts IPv4 into IPv6 (::ffff:a.b.c.d) and looks every client up in
// one list. So each network becomes the nginx networks that hold the same clients: its IPv6
// form for IPv6 clients, and its IPv4 part for IPv4 clients. Two networks of ours can meet in
// one IPv4 network (::/0 and 0.0.0.0/0); the more specific one of ours wins there, as it does
// in the service.
struct Entry {
    int rank; // the network's prefix in the service's 128-bit list
    Customer customer;
};

std::map<std::string, Entry> GeoNetworks(const Directory& d) {
    std::map<std::string, Entry> out;
    auto put = [&out](const std::string& cidr, const Network& n) {
        auto [it, added] = out.emplace(cidr, Entry{n.prefix, n.customer});
        if (!added && n.prefix > it->second.rank)
            it->second = Entry{n.prefix, n.customer};
    };
    for (const Network& n : d.Networks()) {
        const bool ipv4 = n.prefix >= 96 && CoversMappedIpv4(n);
        if (!ipv4)
            put(Masked(n.addr, n.prefix), n);
        if (CoversMappedIpv4(n))
            put(MaskedV4(n.addr, std::max(n.prefix, 96) - 96), n);
    }
    return out;
}

void Geo(std::ostream& o, const char* variable, const std::string& fallback,
         const std::map<std::string, Entry>& networks, std::string (*answer)(const Customer&)) {
    // nginx's default is the root of both its IPv4 and its IPv6 networks: ::/0 goes there,
    // and 0.0.0.0/0 too where it says the same (nginx warns of a network given twice).
    auto all6 = networks.find("::/0");
    const std::string root = all6 != networks.end() ? answer(all6->second.customer) : fallback;
    o << "geo $" << variable << " {\n    default " << Quote(root) << ";\n";
    for (const auto& [cidr, e] : networks) {
        const std::string value = answer(e.customer);
        if (cidr == "::/0" || (cidr == "0.0.0.0/0" && value == root))
            continue;
        o << "    " << cidr << " " << Quote(value) << ";\n";
    }
    o << "}\n\n";
}

std::string PcRoomKey(const Customer& c) {
    return c.kind == Kind::PcRoom ? c.key : std::string();
}
std::string PcRoomOnly(const Customer& c) {
    return c.kind == Kind::PcRoom ? PcRoomAnswer(c) : std::string();
}

std::string ListenText(const Listen& l) {
    const bool v6 = l.first.find(':') != std::string::npos;
    return (v6 ? "[" + l.first + "]" : l.first) + ":" + std::to_string(l.second);
}

// A regular expression for a query value that equals `text` once decoded, as the service
// decodes it: each character as itself or percent-encoded (hex digits in either case). nginx's
// $arg_ is the value as sent, and its map compares strings without case, which the service
// does not.
std::string DecodedEquals(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string re = "^";
    for (char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (!std::isalnum(c) && c != '.' && c != '_' && c != '-')
            throw std::runtime_error("nginx: a value to match holds '" + std::string(1, ch) + "'");
        const char hi = hex[c >> 4], lo = hex[c & 15];
        const std::string lower = std::isalpha(static_cast<unsigned char>(lo))
                                      ? std::string("[") + lo + char(std::tolower(lo)) + "]"
                                      : std::string(1, lo);
        re += "(?:" + std::string(c == '.' ? "\\." : std::string(1, ch)) + "|%" + hi + lower + ")";
    }
    return re + "$";
}

void Write(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
    if (!out)
        throw std::runtime_error("cannot write " + p.string());
}

} // namespace

void EmitNginx(const Config& cfg, const std::vector<Listen>& listens, const std::string& dirName,
               unsigned maxConnections) {
    const fs::path dir = fs::absolute(dirName);
    fs::create_directories(dir / "files");
    fs::create_directories(dir / "tmp");
    // A snapshot of what is served: the version answers below are read from these copies, so
    // configuration and files cannot disagree whatever later happens to the content folder.
    for (const char* name : kServedFiles) {
        const fs::path from = fs::path(cfg.contentDir) / name;
        fs::remove(dir / "files" / name);
        std::error_code missing;
        if (fs::exists(from, missing))
            fs::copy_file(from, dir / "files" / name); // throws if it cannot be read
    }
    const std::string files = (dir / "files").string();
    const auto networks = GeoNetworks(cfg.directory);

    std::ostringstream o;
    o << "# Written by dorvex-service --emit-nginx: " << cfg.directory.Networks().size()
      << " networks, files from " << cfg.contentDir << ".\n"
      << "# Do not edit: write it again from the directory file, then `nginx -s reload`.\n\n";
    Geo(o, "dorvex_pos", "0", networks, &PositionAnswer);
    Geo(o, "dorvex_pcroom_key", "", networks, &PcRoomKey);
    Geo(o, "dorvex_pcroom", "", networks, &PcRoomOnly);
    Geo(o, "dorvex_pos2", "", networks, &BusinessAnswer);
    o << "map $arg_" << paths::kVersionParam << " $dorvex_version {\n    default \"\";\n";
    for (const char* name : kServedFiles) {
        const VersionResult v = VersionAnswer(files, name);
        if (!v.version) // an empty answer would send every launcher for the loader
            throw std::runtime_error(v.problem);
        o << "    \"~" << DecodedEquals(name) << "\" " << Quote(*v.version) << ";\n";
    }
    o << "}\n\n";

    o << "server {\n";
    for (const Listen& l : listens)
        o << "    listen " << ListenText(l) << ";\n";
    o << "    server_tokens off;\n";
    // The service's bounds (request_limits.h): the headers whole within their time, kept-alive
    // connections closed when idle, no body to speak of, the same room for headers; a timed-out
    // connection is reset, so its socket is not held in FIN_WAIT with its buffers.
    o << "    client_header_timeout " << limits::kHeaderSeconds << "s;\n"
      << "    keepalive_timeout " << limits::kKeepAliveSeconds << "s;\n"
      << "    client_body_timeout " << limits::kHeaderSeconds << "s;\n"
      << "    send_timeout " << limits::kHeaderSeconds << "s;\n"
      << "    client_max_body_size " << limits::kMaxBodyBytes << ";\n"
      << "    client_header_buffer_size 1k;\n"
      << "    large_client_header_buffers 1 " << limits::kHeaderLineBytes / 1024 << "k;\n"
      << "    reset_timedout_connection on;\n"
      << "    merge_slashes on;\n";
    if (!cfg.trustedProxies.empty()) {
        // The client is the rightmost X-Forwarded-For address (every line of it, in order) that
        // no trusted proxy added.
        for (const Cidr& p : cfg.trustedProxies)
            o << "    set_real_ip_from " << p.Text() << ";\n";
        o << "    real_ip_header X-Forwarded-For;\n    real_ip_recursive on;\n";
    }
    // The service's answers to a request refused whole, and to a file that cannot be read now.
    // (A named location cannot take a request whose target was refused: it has no URI yet.)
    o << "    error_page 400 /.dorvex/bad-request;\n"
      << "    error_page 404 = @dorvex_not_found;\n"
      << "    location = /.dorvex/bad-request {\n        internal;\n"
      << "        default_type text/html;\n"
      << "        return 400 " << Quote(BadRequestPage()) << ";\n    }\n"
      << "    location @dorvex_unavailable {\n        default_type text/plain;\n"
      << "        add_header Cache-Control no-store always;\n"
      << "        add_header Retry-After " << limits::kRetryAfterSeconds << " always;\n"
      << "        return 503 \"The file cannot be read now; try again shortly.\";\n    }\n"
      << "    location / {\n        default_type text/html;\n        return 404 "
      << Quote(NotFoundPage()) << ";\n    }\n";
    auto text = [&o](const std::string& location, const std::string& body) {
        o << "\n    location " << location << " {\n"
          << "        default_type text/plain;\n"
          << "        add_header Cache-Control no-store always;\n"
          << body << "    }\n";
    };
    const std::string exact = "= ";
    text(exact + paths::kPositionQuery, "        return 200 $dorvex_pos;\n");
    text(std::string("^~ ") + paths::kPcRoomQuery,
         "        if ($dorvex_pcroom_key = \"\") {\n            return 404 " +
             Quote(kUnknownPcRoom) + ";\n        }\n" + "        if ($uri != \"" +
             paths::kPcRoomQuery + "$dorvex_pcroom_key\") {\n            return 404 " +
             Quote(kUnknownPcRoom) + ";\n        }\n        return 200 $dorvex_pcroom;\n");
    text(exact + paths::kBusinessPlacementQuery, "        return 200 $dorvex_pos2;\n");
    text(exact + paths::kVersionPath, "        return 200 $dorvex_version;\n");
    for (const char* name : kServedFiles) {
        o << "\n    location = " << paths::kFilesFolder << name << " {\n"
          << "        default_type application/octet-stream;\n"
          << "        add_header Cache-Control no-store always;\n"
          << "        alias " << files << "/" << name << ";\n"
          << "        error_page 404 = @dorvex_not_found;\n"
          << "        error_page 403 500 = @dorvex_unavailable;\n    }\n";
    }
    o << "\n    location ^~ " << paths::kFilesFolder
      << " {\n        default_type text/html;\n        return 404 " << Quote(NotFoundPage())
      << ";\n"
      << "    }\n    location @dorvex_not_found {\n        default_type text/html;\n"
      << "        return 404 " << Quote(NotFoundPage()) << ";\n    }\n";
    auto page = [&o](const std::string& location, const std::string& body) {
        o << "\n    location " << location << " {\n"
          << "        default_type \"text/html; charset=utf-8\";\n"
          << body << "    }\n";
    };
    for (const StaticPage& p : StaticPages())
        page(std::string("= ") + p.path,
             "        return 200 " + Quote(Page(p.title, p.body)) + ";\n");
    page(exact + paths::kFreeZone,
         std::string("        if ($arg_") + paths::kFreeZoneParam + " ~ \"" +
             DecodedEquals(paths::kFreeNovelMenu) + "\") {\n            return 200 " +
             Quote(FreeZonePage(paths::kFreeNovelMenu)) + ";\n        }\n" + "        return 200 " +
             Quote(FreeZonePage("")) + ";\n");
    o << "}\n";
    Write(dir / "dorvex.conf", o.str());

    const std::string d = dir.string();
    Write(dir / "nginx.conf",
          "# A whole nginx configuration for the service: nginx -c " + d + "/nginx.conf\n" +
              "worker_processes auto;\n" +
              // Each connection is a descriptor, and a file being sent another.
              "worker_rlimit_nofile " + std::to_string(2 * maxConnections + 64) + ";\npid " + d +
              "/nginx.pid;\nerror_log " + d + "/error.log;\n\nevents {\n    worker_connections " +
              std::to_string(maxConnections) + ";\n}\n\nhttp {\n" + "    access_log " + d +
              "/access.log;\n    client_body_temp_path " + d + "/tmp;\n    proxy_temp_path " + d +
              "/tmp;\n    fastcgi_temp_path " + d + "/tmp;\n    uwsgi_temp_path " + d +
              "/tmp;\n    scgi_temp_path " + d + "/tmp;\n    include " + d + "/dorvex.conf;\n}\n");
}

} // namespace dorvex::service
