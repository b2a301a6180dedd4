/*
 * Reads the O and CN attributes from a DER-encoded X.501 Name by walking it with Next, which
 * splits off one tag-length-value element at a time and moves its input view past it.
 * ReadSubjectNames goes down from the Name to one SET per RDN, then to each attribute SEQUENCE,
 * then to its OID and value. Any wrong tag or leftover byte rejects the whole input. Matching
 * values go through Take into a Found record, which counts every occurrence, and Text turns the
 * value's string type into UTF-8.
 */
#include "platform/x509_name.h"

#include <cstdint>
#include <optional>

namespace dorvex::x509 {

namespace {

struct Element {
    uint8_t tag;
    std::string_view content;
};

// The DER element at the front of `in`, which is advanced past it.
std::optional<Element> Next(std::string_view& in) {
    if (in.size() < 2)
        return std::nullopt;
    const uint8_t tag = uint8_t(in[0]);
    size_t length = uint8_t(in[1]);
    size_t header = 2;
    // Long form: the low seven bits give how many length bytes follow, so 0x82 0x01 0x00 gives a
    // length of 256 and a header of four bytes.
    if (length & 0x80) {
        const size_t bytes = length & 0x7F;
        if (bytes == 0 || bytes > 4 || in.size() < 2 + bytes)
            return std::nullopt; // indefinite or absurd lengths are not DER
        length = 0;
        for (size_t i = 0; i < bytes; ++i)
            length = length << 8 | uint8_t(in[2 + i]);
        header += bytes;
    }
    // Written as a subtraction rather than header + length; it cannot wrap, because the checks
    // above keep in.size() at least header.
    if (length > in.size() - header)
        return std::nullopt;
    Element e{tag, in.substr(header, length)};
    in.remove_prefix(header + length);
    return e;
}

// Encodes by code point range, so 0xE9 gives 0xC3 0xA9.
void AppendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | c >> 6);
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | c >> 12);
        out += char(0x80 | (c >> 6 & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | c >> 18);
        out += char(0x80 | (c >> 12 & 0x3F));
        out += char(0x80 | (c >> 6 & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// The text of a directory string, as UTF-8.
std::optional<std::string> Text(const Element& e) {
    switch (e.tag) {
    case 0x0C: // UTF8String
    case 0x13: // PrintableString
    case 0x16: // IA5String
    case 0x14: // TeletexString, in practice Latin text
        return std::string(e.content);
    case 0x1E: { // BMPString: UTF-16, big-endian
        if (e.content.size() % 2)
            return std::nullopt;
        std::string out;
        for (size_t i = 0; i < e.content.size(); i += 2) {
            uint32_t c = uint32_t(uint8_t(e.content[i])) << 8 | uint8_t(e.content[i + 1]);
            // A high surrogate followed by a low one combines into one code point: 0xD83D 0xDE00
            // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            if (c >= 0xD800 && c < 0xDC00 && i + 3 < e.content.size()) {
                const uint32_t low =
                    uint32_t(uint8_t(e.content[i + 2])) << 8 | uint8_t(e.content[i + 3]);
                if (low >= 0xDC00 && low < 0xE000) {
                    c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                    i += 2;
                }
            }
            AppendUtf8(out, c);
        }
        return out;
    }
    default:
        return std::nullopt;
    }
}

constexpr std::string_view kOrganizationOid("\x55\x04\x0A", 3); // 2.5.4.10
constexpr std::string_view kCommonNameOid("\x55\x04\x03", 3);   // 2.5.4.3

struct Found {
    int count = 0;
    std::optional<std::string> value;
};

// Counts even a value that Text rejects, so a second O or CN, or one in an unknown string type,
// leaves that field empty.
void Take(Found& f, const Element& value) {
    ++f.count;
    f.value = Text(value);
}

} // namespace

SubjectNames ReadSubjectNames(std::string_view der) {
    std::string_view in = der;
    const auto name = Next(in);
    // Trailing bytes after the Name make the whole input invalid.
    if (!name || name->tag != 0x30 || !in.empty())
        return {};
    Found organization, commonName;
    std::string_view rdns = name->content;
    while (!rdns.empty()) {
        const auto set = Next(rdns);
        if (!set || set->tag != 0x31)
            return {};
        std::string_view attributes = set->content;
        while (!attributes.empty()) {
            const auto attribute = Next(attributes);
            if (!attribute || attribute->tag != 0x30)
                return {};
            std::string_view parts = attribute->content;
            const auto oid = Next(parts);
            const auto value = Next(parts);
            if (!oid || oid->tag != 0x06 || !value || !parts.empty())
                return {};
            // Other attribute types are passed over, but they must still be well formed.
            if (oid->content == kOrganizationOid)
                Take(organization, *value);
            else if (oid->content == kCommonNameOid)
                Take(commonName, *value);
        }
    }
    SubjectNames out;
    if (organization.count == 1 && organization.value)
        out.organization = *organization.value;
    if (commonName.count == 1 && commonName.value)
        out.commonName = *commonName.value;
    return out;
}

} // namespace dorvex::x509
