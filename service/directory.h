// The directory of networks the service decides a client's kind of customer by.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace dorvex::service {

enum class Kind { Home, PcRoom, Business };

struct Customer {
    Kind kind = Kind::Home;
    std::string key;  // PC room: its key, 11 characters or more
    int x = 0, y = 0; // PC room: where the launcher stands
    int skin = 0;     // PC room: 0 skin A, else skin B; business: 1 A, 2 B
    int position = 0; // business: position code 1..9
};

struct Network {
    std::array<uint8_t, 16> addr{}; // IPv4 as ::ffff:a.b.c.d
    int prefix = 0;                 // in bits of the 128
    Customer customer;
};

// "file:line: reason" for a directory that cannot be loaded.
class DirectoryError : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Directory {
public:
    // One network a line: "CIDR home", "CIDR pcroom KEY X Y SKIN", "CIDR business CODE SKIN";
    // '#' starts a comment. Throws DirectoryError; nothing is half-loaded.
    static Directory Parse(const std::string& text, const std::string& name);
    static Directory Load(const std::string& path);
    static Directory Default(); // loopback and everything else: home users

    // The most specific network holding the address; home users where none does.
    Customer Find(const std::string& address) const;
    const std::vector<Network>& Networks() const { return m_networks; }

    // The address with every bit past `prefix` cleared.
    static std::array<uint8_t, 16> Masked(std::array<uint8_t, 16> a, int prefix);

private:
    struct AddressHash {
        size_t operator()(const std::array<uint8_t, 16>& a) const {
            size_t h = 1469598103934665603ull;
            for (uint8_t b : a)
                h = (h ^ b) * 1099511628211ull;
            return h;
        }
    };
    std::vector<Network> m_networks;
    // Prefix length -> masked address -> index in m_networks. A directory for a whole
    // country holds hundreds of thousands of networks, in a few dozen prefix lengths.
    std::map<int, std::unordered_map<std::array<uint8_t, 16>, size_t, AddressHash>> m_byPrefix;
};

// An IPv4 or IPv6 address as 16 bytes (IPv4 mapped), or nothing.
std::optional<std::array<uint8_t, 16>> ParseAddress(const std::string& text);

// A network given as an address or as CIDR ("10.0.0.10", "10.0.0.0/8", "2001:db8::/32"):
// the trusted proxies.
struct Cidr {
    std::array<uint8_t, 16> addr{}; // masked; IPv4 as ::ffff:a.b.c.d
    int prefix = 128;               // in bits of the 128

    static std::optional<Cidr> Parse(const std::string& text);
    bool Contains(const std::array<uint8_t, 16>& address) const;
    bool Contains(const std::string& address) const;
    // As nginx writes it: IPv4 networks in IPv4 form, the host bits cleared.
    std::string Text() const;
};

} // namespace dorvex::service
