/*
 * Turns address and network text into 16-byte addresses and prefix lengths, and builds the
 * directory that maps a client address to its customer. Every address passes through ParseAddress,
 * which stores IPv4 as the IPv4-mapped IPv6 form; an IPv4 prefix is then shifted by 96 so that all
 * networks live in one 128-bit space. Directory::Parse checks each line, keeps the networks in a
 * vector, and indexes them by prefix length and masked address. Find asks that index from the
 * longest prefix to the shortest. Masked is the one rule for comparing networks, used by Cidr too.
 */
#include "directory.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

namespace dorvex::service {

std::optional<std::array<uint8_t, 16>> ParseAddress(const std::string& text) {
    std::array<uint8_t, 16> a{};
    in_addr v4;
    if (inet_pton(AF_INET, text.c_str(), &v4) == 1) {
        a[10] = a[11] = 0xFF;
        std::memcpy(&a[12], &v4, 4);
        return a;
    }
    in6_addr v6;
    if (inet_pton(AF_INET6, text.c_str(), &v6) == 1) {
        std::memcpy(a.data(), &v6, 16);
        return a;
    }
    return std::nullopt;
}

std::optional<Cidr> Cidr::Parse(const std::string& text) {
    const size_t slash = text.find('/');
    const std::string host = text.substr(0, slash);
    const auto a = ParseAddress(host);
    if (!a)
        return std::nullopt;
    const bool v4 = host.find(':') == std::string::npos;
    const int bits = v4 ? 32 : 128;
    int prefix = bits;
    if (slash != std::string::npos) {
        const std::string p = text.substr(slash + 1);
        // At most three digits, so stoi cannot overflow; the range is checked below.
        if (p.empty() || p.size() > 3 || p.find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        prefix = std::stoi(p);
        if (prefix > bits)
            return std::nullopt;
    }
    Cidr c;
    // An IPv4 /24 becomes prefix 120, because its 32 bits follow the 96 bits of the mapped form.
    c.prefix = v4 ? prefix + 96 : prefix;
    c.addr = Directory::Masked(*a, c.prefix);
    return c;
}

bool Cidr::Contains(const std::array<uint8_t, 16>& address) const {
    return Directory::Masked(address, prefix) == addr;
}

bool Cidr::Contains(const std::string& address) const {
    const auto a = ParseAddress(address);
    return a && Contains(*a);
}

std::string Cidr::Text() const {
    static const std::array<uint8_t, 12> kMapped{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    char text[INET6_ADDRSTRLEN] = "";
    if (prefix >= 96 && std::equal(kMapped.begin(), kMapped.end(), addr.begin())) {
        inet_ntop(AF_INET, &addr[12], text, sizeof text);
        return std::string(text) + "/" + std::to_string(prefix - 96);
    }
    inet_ntop(AF_INET6, addr.data(), text, sizeof text);
    return std::string(text) + "/" + std::to_string(prefix);
}

namespace {

// Every failure becomes one invalid_argument naming `what`, for example "12x" (used 2 of 3
// characters) or a number outside int, whose exception is caught.
int ToInt(const std::string& s, int lo, int hi, const std::string& what) {
    size_t used = 0;
    int v = 0;
    try {
        v = std::stoi(s, &used);
    } catch (...) {
        used = 0;
    }
    if (used != s.size() || v < lo || v > hi)
        throw std::invalid_argument(what + " must be a number from " + std::to_string(lo) + " to " +
                                    std::to_string(hi) + ", not '" + s + "'");
    return v;
}

} // namespace

Directory Directory::Parse(const std::string& text, const std::string& name) {
    Directory d;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    // `number` counts every line, blank and comment lines included, so the error's file:line
    // matches the file.
    while (std::getline(in, line)) {
        ++number;
        if (const size_t hash = line.find('#'); hash != std::string::npos)
            line.erase(hash);
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string s; words >> s;)
            w.push_back(s);
        if (w.empty())
            continue;
        try {
            Network n;
            const size_t slash = w[0].find('/');
            const std::string host = w[0].substr(0, slash);
            const auto addr = ParseAddress(host);
            if (!addr)
                throw std::invalid_argument("'" + host + "' is no IPv4 or IPv6 address");
            const bool v4 = host.find(':') == std::string::npos;
            const int maxPrefix = v4 ? 32 : 128;
            const int prefix = slash == std::string::npos ? maxPrefix
                                                          : ToInt(w[0].substr(slash + 1), 0,
                                                                  maxPrefix, "the prefix length");
            n.addr = *addr;
            n.prefix = v4 ? prefix + 96 : prefix;
            if (w.size() < 2)
                throw std::invalid_argument("the kind of customer is missing");
            const std::string& kind = w[1];
            // A home line sets nothing: Customer's defaults are already Kind::Home.
            if (kind == "home") {
                if (w.size() != 2)
                    throw std::invalid_argument("a home network takes no values");
            } else if (kind == "pcroom") {
                if (w.size() != 6)
                    throw std::invalid_argument("a PC room needs KEY X Y SKIN");
                n.customer.kind = Kind::PcRoom;
                n.customer.key = w[2];
                if (w[2].size() < 11)
                    throw std::invalid_argument("a PC-room key needs 11 characters or more");
                for (char c : w[2])
                    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_')
                        throw std::invalid_argument(
                            "a PC-room key may hold letters, digits, - and _ only");
                n.customer.x = ToInt(w[3], -100000, 100000, "X");
                n.customer.y = ToInt(w[4], -100000, 100000, "Y");
                n.customer.skin = ToInt(w[5], 0, 1, "the skin (0 for A, 1 for B)");
            } else if (kind == "business") {
                if (w.size() != 4)
                    throw std::invalid_argument("a business customer needs CODE SKIN");
                n.customer.kind = Kind::Business;
                n.customer.position = ToInt(w[2], 1, 9, "the position code");
                n.customer.skin = ToInt(w[3], 1, 2, "the skin (1 for A, 2 for B)");
            } else {
                throw std::invalid_argument("unknown kind '" + kind +
                                            "' (home, pcroom or business)");
            }
            if (!d.m_byPrefix[n.prefix]
                     .emplace(Masked(n.addr, n.prefix), d.m_networks.size())
                     .second)
                throw std::invalid_argument("the network " + w[0] + " is listed twice");
            d.m_networks.push_back(n);
        } catch (const std::invalid_argument& e) {
            // A line's own reason gets the name and line number; the partly built `d` is dropped
            // with the throw.
            throw DirectoryError(name + ":" + std::to_string(number) + ": " + e.what());
        }
    }
    return d;
}

Directory Directory::Load(const std::string& path) {
    // The whole file is read first, so an unreadable file and a bad line both fail before any
    // directory exists.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw DirectoryError(path + ": cannot be read");
    std::ostringstream ss;
    ss << in.rdbuf();
    return Parse(ss.str(), path);
}

Directory Directory::Default() {
    return Parse("0.0.0.0/0 home\n::/0 home\n", "default");
}

Customer Directory::Find(const std::string& address) const {
    const auto a = ParseAddress(address);
    if (!a)
        return Customer{};
    // From the longest prefix in use to the shortest: the first network that holds the
    // address is the most specific one. A few dozen lookups, however many networks there are.
    for (auto it = m_byPrefix.rbegin(); it != m_byPrefix.rend(); ++it) {
        const auto found = it->second.find(Masked(*a, it->first));
        if (found != it->second.end())
            return m_networks[found->second].customer;
    }
    return Customer{};
}

std::array<uint8_t, 16> Directory::Masked(std::array<uint8_t, 16> a, int prefix) {
    for (int bit = prefix; bit < 128; ++bit)
        a[bit / 8] &= uint8_t(~(0x80 >> (bit % 8)));
    return a;
}

} // namespace dorvex::service
